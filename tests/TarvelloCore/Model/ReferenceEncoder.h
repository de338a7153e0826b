/*
 * Computes the expected embedding for a list of token ids. encode looks up and normalises one row
 * per token, then lets each layer add first an attention result and then a gated feed-forward
 * result to those rows, and finally returns the first row scaled to unit length. The helpers norm
 * and product do the layer normalisation and the matrix products, with weights fetched by tensor
 * name from the TinyModel. encode changes no member, so one object can be used for many texts.
 */
#pragma once
// An independent, plain double-precision encoder for checking the production one:
// straight loops over the model's stored weights, no BLAS, no shared code. Only the
// rotary angles follow the single-precision recipe, because the model defines its
// tables that way.

#include "TarvelloCore/Model/TinyModel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarvello::testing {

// Keeps a reference to the model and not a copy, so the model must outlive the encoder.
class ReferenceEncoder {
  public:
    // `fullAttention` lets every layer see the whole sequence (to show the window matters).
    explicit ReferenceEncoder(const TinyModel& model, bool fullAttention = false)
        : model_(model), full_(fullAttention) {}

    // ids must not be empty, because the result is taken from row 0. Its length is not limited
    // here.
    std::vector<double> encode(const std::vector<std::int32_t>& ids) const {
        const TinyShape& s = model_.shape();
        const int n = static_cast<int>(ids.size());
        const int H = static_cast<int>(s.hidden), I = static_cast<int>(s.intermediate);
        const int nh = static_cast<int>(s.heads), d = H / nh;
        using Matrix = std::vector<std::vector<double>>;

        const std::vector<float>& table = model_.values("embeddings.tok_embeddings.weight");
        Matrix x(n, std::vector<double>(H));
        for (int t = 0; t < n; ++t) {
            const long row = std::clamp<long>(ids[t], 0, model_.vocab() - 1);
            for (int k = 0; k < H; ++k)
                x[t][k] = table[row * H + k];
            x[t] = norm(x[t], "embeddings.norm.weight");
        }
        for (int i = 0; i < s.layers; ++i) {
            const std::string p = "layers." + std::to_string(i) + ".";
            const bool global = i % s.globalEvery == 0;
            Matrix a = x;
            // Layer 0 skips this norm, as its input has just been through embeddings.norm. Only
            // the copy is normalised; x stays as it is for the additions below.
            if (i > 0)
                for (auto& row : a)
                    row = norm(row, p + "attn_norm.weight");
            Matrix qkv(n);
            // Each row holds 3 * H numbers: queries, then keys from H, then values from 2 * H.
            // Head h starts at h * d within each third.
            for (int t = 0; t < n; ++t)
                qkv[t] = product(a[t], model_.values(p + "attn.Wqkv.weight"), 3 * H);
            const double theta = global ? s.globalTheta : s.localTheta;
            for (int t = 0; t < n; ++t)
                for (int h = 0; h < nh; ++h)
                    for (int part = 0; part < 2; ++part) {
                        double* v = qkv[t].data() + part * H + h * d;
                        // Element j is paired with j + d / 2, so d must be even. Position 0 has
                        // angle 0 and stays unchanged.
                        for (int j = 0; j < d / 2; ++j) {
                            const float inv =
                                1.0f / std::pow(static_cast<float>(theta),
                                                static_cast<float>(2 * j) / static_cast<float>(d));
                            const double angle = static_cast<double>(inv * static_cast<float>(t));
                            const double c = std::cos(angle), sn = std::sin(angle);
                            // Both are read before either is overwritten, since each new value
                            // needs both old ones.
                            const double v1 = v[j], v2 = v[j + d / 2];
                            v[j] = v1 * c - v2 * sn;
                            v[j + d / 2] = v2 * c + v1 * sn;
                        }
                    }
            // Half the window on each side: with localWindow 4, row 5 sees columns 3 to 7, cut off
            // at the ends of the sequence.
            const int w = static_cast<int>(s.localWindow / 2);
            Matrix ctx(n, std::vector<double>(H, 0.0));
            for (int h = 0; h < nh; ++h)
                for (int r = 0; r < n; ++r) {
                    const bool everything = global || full_;
                    const int lo = everything ? 0 : std::max(r - w, 0);
                    const int hi = everything ? n : std::min(r + w + 1, n);
                    std::vector<double> weights;
                    double peak = -INFINITY;
                    for (int c = lo; c < hi; ++c) {
                        double dot = 0;
                        for (int k = 0; k < d; ++k)
                            dot += qkv[r][h * d + k] * qkv[c][H + h * d + k];
                        weights.push_back(dot / std::sqrt(static_cast<double>(d)));
                        peak = std::max(peak, weights.back());
                    }
                    // Subtracting the peak makes the largest exponent 0, so exp cannot overflow
                    // and total is at least 1.
                    double total = 0;
                    for (double& e : weights)
                        total += (e = std::exp(e - peak));
                    for (int c = lo; c < hi; ++c)
                        for (int k = 0; k < d; ++k)
                            ctx[r][h * d + k] += weights[c - lo] / total * qkv[c][2 * H + h * d + k];
                }
            for (int t = 0; t < n; ++t) {
                const std::vector<double> attended = product(ctx[t], model_.values(p + "attn.Wo.weight"), H);
                for (int k = 0; k < H; ++k)
                    x[t][k] += attended[k];
                const std::vector<double> up =
                    product(norm(x[t], p + "mlp_norm.weight"), model_.values(p + "mlp.Wi.weight"), 2 * I);
                std::vector<double> g(I);
                for (int k = 0; k < I; ++k)
                    g[k] = up[k] * 0.5 * (1.0 + std::erf(up[k] / std::sqrt(2.0))) * up[I + k];
                const std::vector<double> down = product(g, model_.values(p + "mlp.Wo.weight"), H);
                for (int k = 0; k < H; ++k)
                    x[t][k] += down[k];
            }
        }
        std::vector<double> pooled = norm(x[0], "final_norm.weight");
        double length = 0;
        for (double v : pooled)
            length += v * v;
        length = std::sqrt(length);
        // The floor avoids dividing by zero for an all-zero vector.
        for (double& v : pooled)
            v /= std::max(length, 1e-12);
        return pooled;
    }

  private:
    std::vector<double> norm(const std::vector<double>& v, const std::string& weightName) const {
        const std::vector<float>& w = model_.values(weightName);
        double mean = 0;
        for (double e : v)
            mean += e;
        mean /= static_cast<double>(v.size());
        // Population variance, divided by the full count. eps is added inside the root, so a
        // constant vector gives zeros and no division by zero.
        double variance = 0;
        for (double e : v)
            variance += (e - mean) * (e - mean);
        variance /= static_cast<double>(v.size());
        std::vector<double> out(v.size());
        for (std::size_t k = 0; k < v.size(); ++k)
            out[k] = (v[k] - mean) / std::sqrt(variance + model_.shape().eps) * w[k];
        return out;
    }

    // v × Wᵀ for W stored as `rows` rows of v.size() columns.
    static std::vector<double> product(const std::vector<double>& v, const std::vector<float>& w, int rows) {
        std::vector<double> out(rows, 0.0);
        for (int r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < v.size(); ++c)
                out[r] += v[c] * w[r * v.size() + c];
        return out;
    }

    const TinyModel& model_;
    bool full_;
};

} // namespace tarvello::testing
