// The forward pass of the encoder: embedding rows, the layers, pooling of the
// [CLS] state. Matrix products go through single-precision BLAS; every buffer is
// local to the call, so passes may run on several threads at once.
#include "Model/ModernBertEmbedder.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarvello {

namespace {

using Index = std::int64_t;

// Subtract the mean, scale by the reciprocal standard deviation (population
// variance), multiply by the weight. No bias.
void layerNorm(const float* in, float* out, const float* weight, Index width, float eps) {
    // The input and output may be the same buffer: the mean is complete before the first write,
    // and each element is read before it is overwritten. The epsilon sits inside the root, so with
    // a positive one a row of equal values gives zeros instead of a division by zero.
    float sum = 0.0f;
    for (Index k = 0; k < width; ++k)
        sum += in[k];
    const float mean = sum / static_cast<float>(width);
    float squares = 0.0f;
    for (Index k = 0; k < width; ++k) {
        const float centred = in[k] - mean;
        out[k] = centred;
        squares += centred * centred;
    }
    const float scale = 1.0f / std::sqrt(squares / static_cast<float>(width) + eps);
    for (Index k = 0; k < width; ++k)
        out[k] = out[k] * scale * weight[k];
}

void layerNormRows(const float* in, float* out, const float* weight, Index rows, Index width, float eps) {
    for (Index t = 0; t < rows; ++t)
        layerNorm(in + t * width, out + t * width, weight, width, eps);
}

// out (rows × outCols) = beta·out + in (rows × inCols) × weightᵀ, the weight stored
// as outCols rows of inCols.
void multiplyTransposed(const float* in, const float* weight, float* out, Index rows, Index inCols,
                        Index outCols, float beta) {
    // A beta of 0 overwrites the output, while 1 adds to it, which is how the residuals are
    // applied. The narrowing to int holds because checkShape bounds the sizes: the widest output
    // here, twice the intermediate size, is at most 524288.
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(outCols),
                static_cast<int>(inCols), 1.0f, in, static_cast<int>(inCols), weight,
                static_cast<int>(inCols), beta, out, static_cast<int>(outCols));
}

// Rotate-half rotary embedding of one head's slice at one position.
void rotate(float* x, const float* cos, const float* sin, Index half) {
    // Element j is paired with element j + half, so for a half of 16 elements 0 and 16 turn
    // together. Both are copied first because each result needs both old values.
    for (Index j = 0; j < half; ++j) {
        const float x1 = x[j], x2 = x[j + half];
        x[j] = cos[j] * x1 - sin[j] * x2;
        x[j + half] = cos[j] * x2 + sin[j] * x1;
    }
}

// Softmax over [lo, hi) of the row; everything outside becomes 0.
void softmaxWindow(float* row, Index n, Index lo, Index hi) {
    // The window must hold at least one element, since the peak is read from it. The window that
    // forward passes for row r always includes r itself.
    std::fill(row, row + lo, 0.0f);
    std::fill(row + hi, row + n, 0.0f);
    // Subtracting the peak makes the largest exponent 0, so for finite scores exp cannot overflow
    // and the sum is at least 1.
    const float peak = *std::max_element(row + lo, row + hi);
    float sum = 0.0f;
    for (Index k = lo; k < hi; ++k) {
        row[k] = std::exp(row[k] - peak);
        sum += row[k];
    }
    const float scale = 1.0f / sum;
    for (Index k = lo; k < hi; ++k)
        row[k] *= scale;
}

} // namespace

// Keeps one running state x of n rows by hidden columns. Each layer adds its attention output and
// then its feed-forward output to x, and only the first row is pooled at the end. The upper limit
// on ids matches the rotary tables, which hold maxTokens positions.
std::vector<float> ModernBertEmbedder::forward(const std::vector<std::int32_t>& ids) const {
    const Index n = static_cast<Index>(ids.size());
    if (n < 1 || n > maxTokens_) throw std::invalid_argument("forward needs 1 to maxTokens ids");
    const Index H = config_.hidden, I = config_.intermediate, heads = config_.heads;
    const Index d = config_.headDim(), half = d / 2;
    const float eps = config_.eps;
    // The configured width counts both sides, so 128 lets a token see 64 neighbours each way.
    const Index window = config_.localWindow / 2;
    // Keeps the spread of the dot products from growing with the head size; for 32 it is about
    // 0.177.
    const float scoreScale = 1.0f / std::sqrt(static_cast<float>(d));

    std::vector<float> x(static_cast<std::size_t>(n * H));
    std::vector<float> normed(x.size());
    std::vector<float> qkv(static_cast<std::size_t>(n * 3 * H));
    std::vector<float> context(x.size());
    // One n × n buffer serves every head in turn, since a head's scores are used up before the
    // next head starts.
    std::vector<float> scores(static_cast<std::size_t>(n * n));
    std::vector<float> up(static_cast<std::size_t>(n * 2 * I));
    std::vector<float> gated(static_cast<std::size_t>(n * I));

    for (Index t = 0; t < n; ++t) {
        // Without the clamp, copyRow would throw for an id outside the table.
        const Index id = std::clamp<Index>(ids[static_cast<std::size_t>(t)], 0, config_.vocab - 1);
        file_->copyRow(tokInfo_, id, x.data() + t * H);
    }
    layerNormRows(x.data(), x.data(), embNorm_.data(), n, H, eps);

    for (Index i = 0; i < static_cast<Index>(layers_.size()); ++i) {
        const Layer& layer = layers_[static_cast<std::size_t>(i)];
        // With globalEvery at 3, layers 0, 3, 6 and so on attend globally, and the others use the
        // window and the local table.
        const bool local = i % config_.globalEvery != 0;
        const RopeTable& rope = local ? *ropeLocal_ : *ropeGlobal_;

        // Layer 0 has no norm of its own and reads x directly, which the embedding norm has just
        // normalised.
        const float* attnIn = x.data();
        if (layer.attnNorm) {
            layerNormRows(x.data(), normed.data(), layer.attnNorm->data(), n, H, eps);
            attnIn = normed.data();
        }
        multiplyTransposed(attnIn, layer.wqkv.data(), qkv.data(), n, H, 3 * H, 0.0f);

        for (Index t = 0; t < n; ++t) {
            const float* c = rope.cos.data() + t * half;
            const float* s = rope.sin.data() + t * half;
            // Each row holds hidden queries, then hidden keys, then hidden values. Only the first
            // two blocks are rotated, so that a score depends on the distance between positions;
            // the values stay as they are.
            float* row = qkv.data() + t * 3 * H;
            for (Index h = 0; h < heads; ++h) {
                rotate(row + h * d, c, s, half);
                rotate(row + H + h * d, c, s, half);
            }
        }

        // Heads are strided views into the shared buffer, not copies: each is d wide and steps 3 ×
        // hidden from row to row. With 384 and 32, the keys of head 2 start at column 384 + 64 =
        // 448.
        for (Index h = 0; h < heads; ++h) {
            const float* q = qkv.data() + h * d;
            const float* k = qkv.data() + H + h * d;
            const float* v = qkv.data() + 2 * H + h * d;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(n), static_cast<int>(n),
                        static_cast<int>(d), scoreScale, q, static_cast<int>(3 * H), k,
                        static_cast<int>(3 * H), 0.0f, scores.data(), static_cast<int>(n));
            for (Index r = 0; r < n; ++r) {
                // The upper bound is exclusive, hence the + 1. For r = 100, a window of 64 and n =
                // 120, the range is 36 to 120.
                const Index lo = local ? std::max<Index>(r - window, 0) : 0;
                const Index hi = local ? std::min<Index>(r + window + 1, n) : n;
                softmaxWindow(scores.data() + r * n, n, lo, hi);
            }
            // The output stride is the full hidden width, so each head fills only its own d
            // columns, and together the heads cover every column of the context.
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(n), static_cast<int>(d),
                        static_cast<int>(n), 1.0f, scores.data(), static_cast<int>(n), v,
                        static_cast<int>(3 * H), 0.0f, context.data() + h * d, static_cast<int>(H));
        }
        // The residual adds in place: x becomes X1.
        multiplyTransposed(context.data(), layer.wo.data(), x.data(), n, H, H, 1.0f);

        // The normed buffer can be reused here because the attention step has finished reading it.
        layerNormRows(x.data(), normed.data(), layer.mlpNorm.data(), n, H, eps);
        multiplyTransposed(normed.data(), layer.wi.data(), up.data(), n, H, 2 * I, 0.0f);
        for (Index t = 0; t < n; ++t) {
            const float* u = up.data() + t * 2 * I;
            float* g = gated.data() + t * I;
            for (Index k = 0; k < I; ++k) {
                // The exact GELU, a times the normal distribution function, needs erf of a / √2.
                // For a = 1 the factor before the gate is about 0.841. The gate is the second half
                // of the same row.
                const float a = u[k];
                g[k] = 0.5f * a * (1.0f + std::erf(a * 0.70710677f)) * u[I + k];
            }
        }
        multiplyTransposed(gated.data(), layer.mlpWo.data(), x.data(), n, I, H, 1.0f);
    }

    std::vector<float> pooled(static_cast<std::size_t>(H));
    // Only row 0, the [CLS] position, is normalised, because the other rows no longer affect the
    // result.
    layerNorm(x.data(), pooled.data(), finalNorm_.data(), H, eps);
    float squares = 0.0f;
    for (float value : pooled)
        squares += value * value;
    // The floor keeps an all-zero state at zero instead of dividing by zero.
    const float scale = 1.0f / std::max(1e-12f, std::sqrt(squares));
    for (float& value : pooled)
        value *= scale;
    return pooled;
}

} // namespace tarvello
