/*
 * Checks the embedder against tiny generated models whose files are written to a temporary folder.
 * One fixture compares vectors with ReferenceEncoder for each weight dtype, one edits the config
 * or tensors and compares the text of the loading failure, and one tries edge-case input through
 * forward and embed. A model has to be written before the embedder is constructed, because loading
 * and its failures happen in the constructor. Ids for the reference come from the embedder's own
 * tokenizer, so the comparisons test the encoder and not the tokenizer.
 */
#include "Model/ModernBertEmbedder.h"

#include "Support/Concurrency.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Model/ReferenceEncoder.h"
#include "TarvelloCore/Model/TinyModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvello {
namespace {

using testing::ReferenceEncoder;
using testing::TempFolder;
using testing::TinyModel;
using testing::TinyShape;

// Serves as the embedder's limit and as the limit passed to encode, so ids made in a test match
// those embed works with. Already 49 ids are too many for forward.
constexpr std::int64_t maxTokens = 48;

// Largest absolute difference at one index. A size mismatch is recorded without stopping the test,
// so the loop covers only the shorter length to stay inside both vectors.
double maxDifference(const std::vector<float>& ours, const std::vector<double>& reference) {
    EXPECT_EQ(ours.size(), reference.size());
    double worst = 0;
    for (std::size_t k = 0; k < std::min(ours.size(), reference.size()); ++k)
        worst = std::max(worst, std::fabs(static_cast<double>(ours[k]) - reference[k]));
    return worst;
}

double length(const std::vector<float>& v) {
    double sum = 0;
    for (float e : v)
        sum += static_cast<double>(e) * e;
    return std::sqrt(sum);
}

const std::vector<std::string> shortTexts{"hello", "a", "the world"};
const std::vector<std::string> longTexts{
    "hello world, the bin is in the barn and the corn is on the cob",
    "Once upon a time there were three bears who lived in a house in the woods, and one day",
    "caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu \xf0\x9f\x98\x80 1234567 THE END  \n\n the end",
};

class ModernBertEmbedderTest : public ::testing::TestWithParam<const char*> {};

// The windowed reference must agree within 1e-5, while the full-attention one must disagree on
// long texts. The second comparison shows that the first is able to notice a missing window.
TEST_P(ModernBertEmbedderTest, MatchesAnIndependentReference) {
    const TinyModel model(TinyShape{}, GetParam());
    TempFolder folder;
    model.writeTo(folder.path());
    ModernBertEmbedder embedder(folder.path(), maxTokens);
    const ReferenceEncoder reference(model);
    const ReferenceEncoder fullAttention(model, true);

    for (const auto* texts : {&shortTexts, &longTexts})
        for (const std::string& text : *texts) {
            const std::vector<std::int32_t> ids = embedder.tokenizer().encode(text, maxTokens);
            const std::optional<std::vector<float>> ours = embedder.embed(text);
            ASSERT_TRUE(ours) << text;
            ASSERT_EQ(ours->size(), 16u);
            EXPECT_NEAR(length(*ours), 1.0, 1e-5) << text;
            EXPECT_LE(maxDifference(*ours, reference.encode(ids)), 1e-5)
                << text << " (" << ids.size() << " ids)";
            const double windowEffect = maxDifference(*ours, fullAttention.encode(ids));
            // Three ids are at most two positions apart, so a half-window of two already covers
            // them all. Short texts with more ids are checked neither way, since the window may or
            // may not matter there.
            if (ids.size() <= 3) {
                EXPECT_LE(windowEffect, 1e-5) << text << ": every token sees all three";
            } else if (texts == &longTexts) {
                EXPECT_GT(windowEffect, 1e-3) << text << ": the window must change the vector";
            }
        }
}

TEST_P(ModernBertEmbedderTest, BatchGivesWhatEmbedGivesInInputOrder) {
    const TinyModel model(TinyShape{}, GetParam());
    TempFolder folder;
    model.writeTo(folder.path());
    ThreadPool pool(3);
    ModernBertEmbedder embedder(folder.path(), maxTokens, pool);

    // Blank texts sit at indices 1 and 3 between real ones, so dropping them instead of keeping
    // empty slots would shift the later results.
    std::vector<std::string> texts{"a", "", "b c", " \n\t "};
    for (const std::string& text : longTexts)
        texts.push_back(text);
    for (const std::string& text : shortTexts)
        texts.push_back(text);
    // k = 0 gives just " hello" and k = 7 puts 63 x's before it, so the batch mixes many lengths.
    for (int k = 0; k < 8; ++k)
        texts.push_back(std::string(static_cast<std::size_t>(k * 9), 'x') + " hello");
    const auto batch = embedder.embedBatch(texts);
    ASSERT_EQ(batch.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto alone = embedder.embed(texts[i]);
        ASSERT_EQ(batch[i].has_value(), alone.has_value()) << i;
        if (alone) {
            // Exact equality without a tolerance: a vector may not depend on which texts share its
            // batch.
            EXPECT_EQ(*batch[i], *alone) << "text " << i;
        }
    }
    EXPECT_FALSE(batch[1]);
    EXPECT_FALSE(batch[3]);
    EXPECT_TRUE(embedder.embedBatch({}).empty());
}

INSTANTIATE_TEST_SUITE_P(Dtypes, ModernBertEmbedderTest, ::testing::Values("F32", "F16", "BF16"));

// Loads one F32 model with small changes. Edits work on copies of its config and tensors, and each
// load writes them to the same folder again, so no case builds on an earlier one's edits.
class ModernBertLoadTest : public ::testing::Test {
  protected:
    // Loads after writing the model with the config and tensors changed as asked.
    void load(const std::function<void(nlohmann::json&)>& editConfig,
              const std::function<void(std::vector<testing::TensorBytes>&)>& editTensors = {},
              std::int64_t tokens = maxTokens) {
        nlohmann::json config = model_.config();
        if (editConfig) editConfig(config);
        std::vector<testing::TensorBytes> tensors = model_.tensors();
        if (editTensors) editTensors(tensors);
        model_.writeTo(folder_.path(), config, tensors);
        ModernBertEmbedder embedder(folder_.path(), tokens);
    }

    // The description of the failure loading ends with, or "loaded".
    std::string outcome(const std::function<void(nlohmann::json&)>& editConfig,
                        const std::function<void(std::vector<testing::TensorBytes>&)>& editTensors = {},
                        std::int64_t tokens = maxTokens) {
        // Turns the expected failure types into text that cases can compare. Other exceptions are
        // not caught and fail the test.
        try {
            load(editConfig, editTensors, tokens);
            return "loaded";
        } catch (const ModernBertEmbedder::Failure& failure) {
            return "badConfig: " + failure.text();
        } catch (const SafeTensors::Failure& failure) {
            return failure.description();
        } catch (const BPETokenizer::Failure&) {
            return "tokenizer unreadable";
        }
    }

    // Key and value are captured by copy, since the returned function runs after the arguments are
    // gone.
    static std::function<void(nlohmann::json&)> set(const std::string& key, nlohmann::json value) {
        return [key, value](nlohmann::json& config) { config[key] = value; };
    }

    static std::function<void(std::vector<testing::TensorBytes>&)> drop(const std::string& name) {
        return [name](std::vector<testing::TensorBytes>& tensors) {
            std::erase_if(tensors, [&](const testing::TensorBytes& t) { return t.name == name; });
        };
    }

    TinyModel model_{TinyShape{}, "F32"};
    TempFolder folder_;
};

TEST_F(ModernBertLoadTest, RefusesConfigurationsItCannotRun) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::int64_t tokens;
        std::string expected;
    };
    const auto both = [](std::function<void(nlohmann::json&)> a, std::function<void(nlohmann::json&)> b) {
        return [a, b](nlohmann::json& c) { a(c), b(c); };
    };
    // A value of the wrong JSON type leaves the default in place: a text for norm_bias still
    // loads, and 2.0 layers falls back to 12, so layers.4 is missed. 384 / 5 is not whole, and 384
    // / 128 = 3 is odd, which rotary pairs cannot split. 1 << 31 is one above the int32 maximum. A
    // vocabulary of 303 passes the shape checks and fails only against the stored table. Where two
    // keys are bad, the expected text fixes which check comes first.
    const std::vector<Case> cases{
        {"as written", {}, maxTokens, "loaded"},
        {"attention bias", set("attention_bias", true), maxTokens, "badConfig: biases are not supported"},
        {"mlp bias", set("mlp_bias", true), maxTokens, "badConfig: biases are not supported"},
        {"norm bias", set("norm_bias", true), maxTokens, "badConfig: biases are not supported"},
        {"bias given as a text", set("norm_bias", "true"), maxTokens, "loaded"},
        {"another activation", set("hidden_activation", "gelu_python"), maxTokens,
         "badConfig: activation gelu_python"},
        {"bias before activation", both(set("hidden_activation", "silu"), set("mlp_bias", true)), maxTokens,
         "badConfig: biases are not supported"},
        {"activation as a number", set("hidden_activation", 3), maxTokens, "loaded"},
        {"heads not dividing hidden", both(set("hidden_size", 384), set("num_attention_heads", 5)), maxTokens,
         "badConfig: shape"},
        {"odd head size", both(set("hidden_size", 384), set("num_attention_heads", 128)), maxTokens,
         "badConfig: shape"},
        {"maxTokens 2", {}, 2, "badConfig: shape"},
        {"zero heads", set("num_attention_heads", 0), maxTokens, "badConfig: shape"},
        {"zero global-every", set("global_attn_every_n_layers", 0), maxTokens, "badConfig: shape"},
        {"negative global-every", set("global_attn_every_n_layers", -3), maxTokens, "badConfig: shape"},
        {"negative heads", set("num_attention_heads", -2), maxTokens, "badConfig: shape"},
        {"negative layers", set("num_hidden_layers", -1), maxTokens, "badConfig: shape"},
        {"negative window", set("local_attention", -4), maxTokens, "badConfig: shape"},
        {"negative vocabulary", set("vocab_size", -302), maxTokens, "badConfig: shape"},
        {"hidden past any sane size", set("hidden_size", 1LL << 40), maxTokens, "badConfig: shape"},
        {"intermediate past int64", set("intermediate_size", 18446744073709551615ULL), maxTokens,
         "badConfig: shape"},
        {"vocabulary past int32", set("vocab_size", 1LL << 31), maxTokens, "badConfig: shape"},
        {"token table shape", set("vocab_size", 303), maxTokens, "badConfig: token table shape"},
        {"layers beyond the file", set("num_hidden_layers", 5), maxTokens,
         "missing tensor layers.4.attn_norm.weight"},
        {"integer given as a float keeps its default", set("num_hidden_layers", 2.0), maxTokens,
         "missing tensor layers.4.attn_norm.weight"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.edit, {}, c.tokens), c.expected) << c.name;
}

// Text that is not JSON, JSON that is not an object and an object without keys must all give the
// default config. That passes the shape checks (384 / 12 = 32 per head, even), so the token table
// is what fails.
TEST_F(ModernBertLoadTest, UnreadableConfigMeansDefaults) {
    // The defaults describe the published model, whose token table is far larger.
    for (const char* text : {"not json", "[1, 2]", "{}"}) {
        std::filesystem::remove(folder_.file("config.json"));
        model_.writeTo(folder_.path());
        testing::writeBytes(folder_.file("config.json"), text);
        try {
            ModernBertEmbedder embedder(folder_.path(), maxTokens);
            ADD_FAILURE() << text;
        } catch (const ModernBertEmbedder::Failure& failure) {
            EXPECT_EQ(failure.text(), "token table shape") << text;
        }
    }
    std::filesystem::remove(folder_.file("config.json"));
    EXPECT_THROW(ModernBertEmbedder(folder_.path(), maxTokens), ModernBertEmbedder::Failure);

    const ModernBertConfig defaults = ModernBertConfig::fromJson("");
    EXPECT_EQ(defaults.layers, 12);
    EXPECT_EQ(defaults.hidden, 384);
    EXPECT_EQ(defaults.heads, 12);
    EXPECT_EQ(defaults.intermediate, 1536);
    EXPECT_EQ(defaults.vocab, 50368);
    EXPECT_EQ(defaults.localWindow, 128);
    EXPECT_EQ(defaults.globalEvery, 3);
    EXPECT_EQ(defaults.globalTheta, 80000.0f);
    EXPECT_EQ(defaults.localTheta, 10000.0f);
    EXPECT_EQ(defaults.eps, 1e-5f);
    // Keys that are present override their defaults one by one. The whole number 500 is accepted
    // for a float field, unlike 2.0 for the layer count above.
    const ModernBertConfig read =
        ModernBertConfig::fromJson(R"({"norm_eps": 1e-6, "local_rope_theta": 500})");
    EXPECT_EQ(read.eps, 1e-6f);
    EXPECT_EQ(read.localTheta, 500.0f);
}

// Of two dropped tensors, the one loaded first must be named. This pins the order: token table,
// embedding norm, final norm, then the layers in turn. Within a layer attn.Wo comes before
// mlp_norm, although the case lists them the other way round.
TEST_F(ModernBertLoadTest, NamesTheFirstMissingTensorInLoadingOrder) {
    const auto without = [](std::vector<std::string> names) {
        return [names](std::vector<testing::TensorBytes>& tensors) {
            for (const std::string& name : names)
                std::erase_if(tensors, [&](const testing::TensorBytes& t) { return t.name == name; });
        };
    };
    struct Case {
        std::vector<std::string> dropped;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"embeddings.tok_embeddings.weight", "embeddings.norm.weight"},
         "missing tensor embeddings.tok_embeddings.weight"},
        {{"final_norm.weight", "embeddings.norm.weight"}, "missing tensor embeddings.norm.weight"},
        {{"final_norm.weight", "layers.0.attn.Wqkv.weight"}, "missing tensor final_norm.weight"},
        {{"layers.1.mlp.Wo.weight", "layers.2.attn_norm.weight"}, "missing tensor layers.1.mlp.Wo.weight"},
        {{"layers.1.mlp_norm.weight", "layers.1.attn.Wo.weight"}, "missing tensor layers.1.attn.Wo.weight"},
        {{"layers.3.attn_norm.weight"}, "missing tensor layers.3.attn_norm.weight"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome({}, without(c.dropped)), c.expected) << c.expected;

    // With two layers only layers 0 and 1 are read.
    EXPECT_EQ(outcome(set("num_hidden_layers", 2), drop("layers.2.mlp.Wo.weight")), "loaded");
    EXPECT_EQ(outcome(set("num_hidden_layers", 2), drop("layers.1.mlp.Wo.weight")),
              "missing tensor layers.1.mlp.Wo.weight");
}

TEST_F(ModernBertLoadTest, RefusesLayerTensorsOfTheWrongSize) {
    for (const char* name :
         {"embeddings.norm.weight", "final_norm.weight", "layers.1.attn_norm.weight",
          "layers.0.attn.Wqkv.weight", "layers.2.attn.Wo.weight", "layers.3.mlp_norm.weight",
          "layers.0.mlp.Wi.weight", "layers.1.mlp.Wo.weight"}) {
        const auto shrink = [name](std::vector<testing::TensorBytes>& tensors) {
            for (auto& t : tensors)
                if (t.name == name) {
                    // Shape and bytes shrink together, or SafeTensors would refuse the file first
                    // with a size error and the embedder's own check would not be reached. A norm
                    // weight of 16 elements becomes shape {15} with 60 bytes, at 4 per F32.
                    std::int64_t count = 1;
                    for (std::int64_t d : t.shape)
                        count *= d;
                    t.shape = {count - 1};
                    t.bytes.resize(static_cast<std::size_t>(count - 1) * 4);
                }
        };
        EXPECT_EQ(outcome({}, shrink), "badConfig: shape") << name;
    }
    // The token table must have exactly [vocab, hidden].
    const auto wideTable = [](std::vector<testing::TensorBytes>& tensors) {
        // Halving the rows and doubling the columns keeps the element count, so only the two
        // dimensions are wrong.
        for (auto& t : tensors)
            if (t.name == "embeddings.tok_embeddings.weight") t.shape = {t.shape[0] / 2, t.shape[1] * 2};
    };
    EXPECT_EQ(outcome({}, wideTable), "badConfig: token table shape");
}

class ModernBertBehaviourTest : public ::testing::Test {
  protected:
    // Each call destroys the previous model, so a ReferenceEncoder made from *model_ must not be
    // used after the next load.
    std::unique_ptr<ModernBertEmbedder> load(TinyShape shape) {
        model_ = std::make_unique<TinyModel>(shape, "F32");
        model_->writeTo(folder_.path());
        return std::make_unique<ModernBertEmbedder>(folder_.path(), maxTokens);
    }

    std::unique_ptr<TinyModel> model_;
    TempFolder folder_;
};

// Ids out of range are clamped and not refused: -7 acts as 0, and last + 50 acts as last. Empty
// input and input over the limit are errors instead.
TEST_F(ModernBertBehaviourTest, IdsOutsideTheVocabularyUseItsEdgeRows) {
    const auto embedder = load(TinyShape{});
    const std::int32_t last = static_cast<std::int32_t>(model_->vocab() - 1);
    EXPECT_EQ(embedder->forward({300, -7, 2}), embedder->forward({300, 0, 2}));
    EXPECT_EQ(embedder->forward({300, last + 50, 2}), embedder->forward({300, last, 2}));
    // A control: the middle id does influence the output, so the equalities above carry meaning.
    EXPECT_NE(embedder->forward({300, 1, 2}), embedder->forward({300, 0, 2}));
    EXPECT_THROW(embedder->forward({}), std::invalid_argument);
    EXPECT_THROW(embedder->forward(std::vector<std::int32_t>(maxTokens + 1, 5)), std::invalid_argument);
}

// With no layers, only the embedding norm, the final norm and the scaling to unit length remain,
// applied to the first token. Both extremes must load and match the reference.
TEST_F(ModernBertBehaviourTest, ZeroLayersAndAZeroWindowAreAccepted) {
    TinyShape none;
    none.layers = 0;
    const auto embedder = load(none);
    const ReferenceEncoder noLayers(*model_);
    const auto ids = embedder->tokenizer().encode("hello world", maxTokens);
    EXPECT_LE(maxDifference(embedder->forward(ids), noLayers.encode(ids)), 1e-5);

    TinyShape self;
    self.localWindow = 0; // local layers see only their own position
    const auto selfOnly = load(self);
    // Made after load, which has just replaced the model that noLayers refers to.
    const ReferenceEncoder reference(*model_);
    const auto longIds = selfOnly->tokenizer().encode(longTexts[0], maxTokens);
    EXPECT_LE(maxDifference(selfOnly->forward(longIds), reference.encode(longIds)), 1e-5);
}

// Blankness only decides whether there is a result; spaces around real text reach the tokenizer
// and change the vector.
TEST_F(ModernBertBehaviourTest, EmbedsTheUntrimmedTextAndNothingForBlankText) {
    const auto embedder = load(TinyShape{});
    EXPECT_EQ(embedder->identifier(), "granite-embedding-small-english-r2");
    EXPECT_EQ(embedder->dimension(), 16);
    EXPECT_FALSE(embedder->embed("   "));
    EXPECT_FALSE(embedder->embed(""));
    EXPECT_FALSE(embedder->embed("\n\t\u00a0"));
    const auto padded = embedder->embed("  hello  ");
    ASSERT_TRUE(padded);
    EXPECT_EQ(*padded, embedder->forward(embedder->tokenizer().encode("  hello  ", maxTokens)));
    EXPECT_NE(*padded, *embedder->embed("hello"));
    // A text longer than the limit is embedded from its beginning.
    std::string longText;
    // The repeated word is meant to use up the 48-token limit, so the words appended below must
    // not change the result.
    for (int k = 0; k < 100; ++k)
        longText += " the";
    EXPECT_EQ(*embedder->embed(longText), *embedder->embed(longText + " and more words at the end"));
}

} // namespace
} // namespace tarvello
