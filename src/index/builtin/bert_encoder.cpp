/*
 * Computes the hidden states of a batch of token sequences with a BERT encoder on the CPU.
 * BertEncoder::forward() checks the input, packs the unmasked tokens into consecutive rows, runs
 * embeddings and layers over them, and scatters the results back to their places in the batch.
 * Matrix products go through a BLAS function loaded at run time, while normalisation and softmax
 * use AVX2 kernels or Eigen. The work is split either inside each layer or by whole sequences,
 * depending on how even the sequence lengths are. The products call the loaded function unchecked,
 * so bert::blas_failure() must be empty before forward() runs.
 */
#include "index/builtin/bert_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <cblas.h>
#include <dlfcn.h>
#include <immintrin.h>
#include <Eigen/Core>
#include <unsupported/Eigen/SpecialFunctions>
#include <fmt/format.h>

#include "index/builtin/bert_weights.h"

namespace pagora::index::builtin {

namespace {

using bert::Layer;
using bert::Linear;
using bert::Norm;

/// Rows of one block of the feed-forward pass: its intermediate buffer stays in cache.
constexpr std::size_t block_rows = 128;
// Divides the packed rows to size the team: 100 rows give at most 3 threads, and fewer than 64
// stay on one.
constexpr std::size_t min_rows_per_thread = 32;

/// The matrix product of the BLAS library, which is loaded when the first encoder is built: a process
/// that never encodes maps none of it and starts none of its threads.
struct Blas {
    // Null exactly when `failure` holds a message.
    decltype(&cblas_sgemm) sgemm = nullptr;
    std::string failure;
};

// The function-local static makes the load happen once, even when several threads arrive together,
// and later calls return the same result, a failure included. The library handle is never closed,
// because the function pointer is used for the rest of the process.
const Blas& blas() {
    static const Blas loaded = [] {
        Blas found;
        // The encoder spreads its work itself: the library runs each product on the thread that asks
        // and starts no workers of its own, which it reads from here as it loads. The program sets it
        // while it has one thread; a change now would race other threads reading the environment.
        const char* threads = std::getenv("OPENBLAS_NUM_THREADS");
        if (threads == nullptr || std::string_view(threads) != "1") ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
        void* library = ::dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = ::dlerror();
            found.failure = fmt::format("cannot load the BLAS library: {}", why ? why : "unknown error");
            return found;
        }
        // A copy already loaded in this process has read its environment earlier, so the count is
        // also set by call. The symbol is optional and skipped when absent.
        if (auto set_threads = reinterpret_cast<void (*)(int)>(::dlsym(library, "openblas_set_num_threads"))) {
            set_threads(1);
        }
        found.sgemm = reinterpret_cast<decltype(&cblas_sgemm)>(::dlsym(library, "cblas_sgemm"));
        if (found.sgemm == nullptr) found.failure = "the BLAS library has no cblas_sgemm";
        return found;
    }();
    return loaded;
}

/// Runs body(0) … body(count - 1) on up to `threads` threads.
template <typename Body>
void parallel_for(std::size_t count, int threads, const Body& body) {
    // The serial path opens no parallel region. The team is otherwise capped at `count`, and the
    // dynamic schedule hands the next index to whichever thread is free, so bodies may differ in
    // cost but must not depend on each other's order.
    if (threads <= 1 || count <= 1) {
        for (std::size_t index = 0; index < count; ++index) body(index);
        return;
    }
    int team = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(threads)));
#pragma omp parallel for num_threads(team) schedule(dynamic, 1)
    for (std::size_t index = 0; index < count; ++index) body(index);
}

/// C (rows × out) = A (rows × in) · Wᵀ + b
void linear(const Linear& layer, const float* input, std::size_t rows, float* output) {
    // The product is added to rows that already hold the bias, which spares a pass over C.
    for (std::size_t row = 0; row < rows; ++row) std::copy_n(layer.bias.data, layer.out, output + row * layer.out);
    // The weight is stored as out × in, hence the transpose and its row stride of layer.in. The
    // factor 1.0f before `output` makes BLAS add to the bias already there; with 0 the bias would
    // be lost. Input and output must not overlap.
    blas().sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(layer.out),
                static_cast<int>(layer.in), 1.0f, input, static_cast<int>(layer.in), layer.weight.data,
                static_cast<int>(layer.in), 1.0f, output, static_cast<int>(layer.out));
}

/// Whether this processor runs the eight-wide kernels below; without them Eigen's four-wide forms run.
const bool wide_kernels = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

// Folds eight lanes to four, two and one. Lanes 1 to 8 become 6, 8, 10, 12, then 16 and 20, then
// 36. The target attribute lets this function use AVX2 whatever the rest of the file is built for,
// so it may run only where wide_kernels is true.
__attribute__((target("avx2,fma"))) inline float sum_of(__m256 v) {
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    return _mm_cvtss_f32(half);
}

// The same folding as sum_of, with the maximum in place of the sum.
__attribute__((target("avx2,fma"))) inline float max_of(__m256 v) {
    __m128 half = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    half = _mm_max_ps(half, _mm_movehl_ps(half, half));
    half = _mm_max_ss(half, _mm_shuffle_ps(half, half, 1));
    return _mm_cvtss_f32(half);
}

/// e^x, eight at a time: the range reduction and degree-5 polynomial of Eigen's own float exp.
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
    // The clamp bounds n, which is later shifted into the exponent bits; a larger magnitude would
    // spill into the sign.
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-88.3762626647950f)), _mm256_set1_ps(88.3762626647949f));
    // Splits e^x into 2^n · e^r, with n the nearest integer to x / ln 2. For x = 1 this is
    // floor(1.443 + 0.5) = 1, leaving r = 1 - 0.693 = 0.307.
    __m256 n = _mm256_round_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)),
                               _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    // ln 2 is subtracted in two parts, 0.693359375 and a small negative correction. The first has
    // few significant bits, so n times it is exact and r keeps its precision.
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500E-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507E-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073E-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894E-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459E-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201E-1f));
    // The polynomial so far is multiplied by r², then 1 + r is added, the first two terms of the
    // series. For r = 0.307 the result is about 1.359.
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    // Builds 2^n directly as float bits: n = 1 gives 128 in the exponent field, which is 2.0, and
    // 2 × 1.359 = 2.718.
    __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(exponent));
}

// Normalises one row in place in three passes: mean, variance, then scale and shift. Blocks of
// eight cover the largest multiple of 8 and a scalar loop does the rest, so a width of 20 takes
// two blocks and four single values. Loads are unaligned, so rows may start anywhere.
__attribute__((target("avx2,fma"))) void layer_norm_wide(float* row, const float* gamma, const float* beta,
                                                           std::size_t width, float epsilon) {
    const std::size_t whole = width / 8 * 8;
    __m256 total = _mm256_setzero_ps();
    for (std::size_t i = 0; i < whole; i += 8) total = _mm256_add_ps(total, _mm256_loadu_ps(row + i));
    float sum = sum_of(total);
    for (std::size_t i = whole; i < width; ++i) sum += row[i];
    const float mean = sum / static_cast<float>(width);
    const __m256 means = _mm256_set1_ps(mean);
    __m256 squares = _mm256_setzero_ps();
    for (std::size_t i = 0; i < whole; i += 8) {
        __m256 centred = _mm256_sub_ps(_mm256_loadu_ps(row + i), means);
        squares = _mm256_fmadd_ps(centred, centred, squares);
    }
    float square_sum = sum_of(squares);
    for (std::size_t i = whole; i < width; ++i) square_sum += (row[i] - mean) * (row[i] - mean);
    // The variance divides by width, not width - 1. Epsilon under the root keeps the divisor above
    // zero when the values are all equal; such a row comes out as beta.
    const float inverse = 1.0f / std::sqrt(square_sum / static_cast<float>(width) + epsilon);
    const __m256 inverses = _mm256_set1_ps(inverse);
    for (std::size_t i = 0; i < whole; i += 8) {
        __m256 scaled = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(row + i), means), inverses);
        _mm256_storeu_ps(row + i, _mm256_fmadd_ps(scaled, _mm256_loadu_ps(gamma + i), _mm256_loadu_ps(beta + i)));
    }
    for (std::size_t i = whole; i < width; ++i) row[i] = (row[i] - mean) * inverse * gamma[i] + beta[i];
}

// Turns each row into weights that sum to 1, in place. Subtracting the row's maximum first makes
// the largest exponential 1, so nothing overflows and the sum cannot be zero. Scores 1000 and 999
// become 0 and -1, then 1 and 0.368, then 0.731 and 0.269.
__attribute__((target("avx2,fma"))) void softmax_rows_wide(float* scores, std::size_t rows, std::size_t columns) {
    const std::size_t whole = columns / 8 * 8;
    for (std::size_t r = 0; r < rows; ++r) {
        float* x = scores + r * columns;
        // With fewer than eight columns no block runs, so the maximum stays at minus infinity
        // until the scalar loop sets it.
        __m256 highest = _mm256_set1_ps(-INFINITY);
        for (std::size_t i = 0; i < whole; i += 8) highest = _mm256_max_ps(highest, _mm256_loadu_ps(x + i));
        float top = max_of(highest);
        for (std::size_t i = whole; i < columns; ++i) top = x[i] > top ? x[i] : top;
        const __m256 tops = _mm256_set1_ps(top);
        __m256 total = _mm256_setzero_ps();
        for (std::size_t i = 0; i < whole; i += 8) {
            __m256 e = exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), tops));
            _mm256_storeu_ps(x + i, e);
            total = _mm256_add_ps(total, e);
        }
        float sum = sum_of(total);
        for (std::size_t i = whole; i < columns; ++i) {
            x[i] = std::exp(x[i] - top);
            sum += x[i];
        }
        const __m256 inverse = _mm256_set1_ps(1.0f / sum);
        for (std::size_t i = 0; i < whole; i += 8) _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), inverse));
        for (std::size_t i = whole; i < columns; ++i) x[i] *= 1.0f / sum;
    }
}

void layer_norm(float* row, const Norm& norm, std::size_t width, float epsilon) {
    if (wide_kernels) return layer_norm_wide(row, norm.gamma.data, norm.beta.data, width, epsilon);
    Eigen::Map<Eigen::ArrayXf> x(row, static_cast<Eigen::Index>(width));
    float mean = x.mean();
    // Centring comes before the variance, which is then simply the mean of the squares.
    x -= mean;
    float variance = x.square().mean();
    x = x * (1.0f / std::sqrt(variance + epsilon)) *
            Eigen::Map<const Eigen::ArrayXf>(norm.gamma.data, static_cast<Eigen::Index>(width)) +
        Eigen::Map<const Eigen::ArrayXf>(norm.beta.data, static_cast<Eigen::Index>(width));
}

void activate(float* values, std::size_t count, HiddenAct act) {
    Eigen::Map<Eigen::ArrayXf> x(values, static_cast<Eigen::Index>(count));
    switch (act) {
        // The exact form uses erf: an input of 1 gives 0.5 · (1 + erf(0.7071)) = 0.8413. The
        // approximate form below replaces erf with tanh and gives 0.8412 for the same input, so
        // the choice has to follow the configuration.
        case HiddenAct::gelu: x = 0.5f * x * (1.0f + (x * static_cast<float>(M_SQRT1_2)).erf()); break;
        case HiddenAct::gelu_approximate: {
            const float scale = std::sqrt(2.0f / static_cast<float>(M_PI));
            x = 0.5f * x * (1.0f + (scale * (x + 0.044715f * x.cube())).tanh());
            break;
        }
        case HiddenAct::relu: x = x.max(0.0f); break;
    }
}

void softmax_rows(float* scores, std::size_t rows, std::size_t columns) {
    if (wide_kernels) return softmax_rows_wide(scores, rows, columns);
    for (std::size_t row = 0; row < rows; ++row) {
        Eigen::Map<Eigen::ArrayXf> x(scores + row * columns, static_cast<Eigen::Index>(columns));
        x = (x - x.maxCoeff()).exp();
        x /= x.sum();
    }
}


}  // namespace

// The first call loads the library. The reference stays valid for the life of the process.
const std::string& bert::blas_failure() { return blas().failure; }

// Returns batch × sequence × hidden floats, row-major, with zeros at masked positions. The ids are
// checked before any parallel work begins, because an exception may not leave an OpenMP region.
std::vector<float> BertEncoder::forward(const std::int32_t* ids, const std::int32_t* type_ids, const float* mask,
                                        std::size_t batch, std::size_t sequence, int threads) const {
    const Weights& w = *weights_;
    const std::size_t hidden = w.hidden;
    std::vector<float> states(batch * sequence * hidden, 0.0f);

    // Only real tokens are computed, packed row after row: a token whose mask is 0 takes no part in
    // any other token's attention, so leaving it out changes nothing.
    struct Span {
        std::size_t first_row;
        std::size_t rows;
    };
    // With a sequence length of 4 and masks 1110 and 1100, positions holds 0, 1, 2, 4, 5 and the
    // spans are {0, 3} and {3, 2}.
    std::vector<Span> spans;
    std::vector<std::size_t> positions;  // flat batch × sequence index of each packed row
    for (std::size_t b = 0; b < batch; ++b) {
        std::size_t first = positions.size();
        for (std::size_t t = 0; t < sequence; ++t) {
            std::size_t at = b * sequence + t;
            // The mask acts as a yes or no: any non-zero value means a full token. Ids under a
            // zero mask are not checked.
            if (mask[at] == 0.0f) continue;
            if (ids[at] < 0 || static_cast<std::size_t>(ids[at]) >= w.config.vocab_size) {
                throw ForwardError(
                    fmt::format("token id {} is outside the vocabulary of {}", ids[at], w.config.vocab_size));
            }
            if (type_ids[at] < 0 || static_cast<std::size_t>(type_ids[at]) >= w.config.type_vocab_size) {
                throw ForwardError(fmt::format("token type id {} is outside the {} token types", type_ids[at],
                                               w.config.type_vocab_size));
            }
            // The position is the token's place in the padded sequence, not its packed row, so
            // tokens after leading padding keep their higher positions.
            if (t >= w.config.max_position_embeddings) {
                throw ForwardError(fmt::format("position {} is past the model's {} positions", t,
                                               w.config.max_position_embeddings));
            }
            positions.push_back(at);
        }
        // A fully masked sequence gets no span, so softmax never meets an empty row.
        if (positions.size() > first) spans.push_back({first, positions.size() - first});
    }
    const std::size_t rows = positions.size();
    // encode() also depends on this return: with no rows its chunk size would be 0 and the next
    // division would fail.
    if (rows == 0) return states;

    // Runs the layers over some of the packed sequences (`positions` row by row, `spans` as runs of
    // those rows) on `threads` threads, and writes their states.
    auto encode = [&](const std::vector<std::size_t>& positions, const std::vector<Span>& spans, int threads) {
        const std::size_t rows = positions.size();
        // Both divisions round up. 100 rows on 3 threads give chunks of 34, 34 and 32; 5 rows on 4
        // threads give chunks of 2, 2 and 1. There can be fewer chunks than threads, but none is
        // empty.
        const std::size_t chunk = (rows + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
        const std::size_t chunks = (rows + chunk - 1) / chunk;
        auto chunk_rows = [&](std::size_t index) { return std::min(chunk, rows - index * chunk); };

        std::vector<float> x(rows * hidden);
        parallel_for(chunks, threads, [&](std::size_t c) {
            for (std::size_t r = c * chunk; r < c * chunk + chunk_rows(c); ++r) {
                // `at` indexes the whole batch even when encode() is given one group, so ids, type
                // ids and the output are addressed the same way in both modes.
                std::size_t at = positions[r];
                std::size_t t = at % sequence;
                Eigen::Map<Eigen::ArrayXf> row(x.data() + r * hidden, static_cast<Eigen::Index>(hidden));
                auto table_row = [&](const FloatTensor& table, std::size_t index) {
                    return Eigen::Map<const Eigen::ArrayXf>(table.data + index * hidden,
                                                            static_cast<Eigen::Index>(hidden));
                };
                row = table_row(w.word, static_cast<std::size_t>(ids[at])) +
                      table_row(w.token_type, static_cast<std::size_t>(type_ids[at])) + table_row(w.position, t);
                layer_norm(row.data(), w.embedding_norm, hidden, w.epsilon);
            }
        });

        // These buffers are reused by every layer. Each layer overwrites them, so nothing carries
        // over except x.
        std::vector<float> query(rows * hidden), key(rows * hidden), value(rows * hidden), context(rows * hidden);
        const float scale = 1.0f / std::sqrt(static_cast<float>(w.head_size));
        const int ld = static_cast<int>(hidden);
        const int head_size = static_cast<int>(w.head_size);
        // The three parallel steps must stay separate, each finishing before the next begins.
        // Attention reads query, key and value rows that may lie in other threads' chunks, and the
        // last step needs the context of every head in a row.
        for (const Layer& layer : w.layers) {
            parallel_for(chunks, threads, [&](std::size_t c) {
                std::size_t first = c * chunk;
                std::size_t count = chunk_rows(c);
                linear(layer.query, x.data() + first * hidden, count, query.data() + first * hidden);
                linear(layer.key, x.data() + first * hidden, count, key.data() + first * hidden);
                linear(layer.value, x.data() + first * hidden, count, value.data() + first * hidden);
            });
            // One job is one head of one sequence. With 12 heads, job 25 is span 2, head 1. Heads
            // are column ranges of the same rows: the offset picks the first column and the stride
            // `ld` steps whole rows, so nothing is copied, and jobs write separate parts of
            // context without locks.
            parallel_for(spans.size() * w.heads, threads, [&](std::size_t job) {
                const Span& span = spans[job / w.heads];
                std::size_t offset = span.first_row * hidden + (job % w.heads) * w.head_size;
                int n = static_cast<int>(span.rows);
                std::vector<float> scores(span.rows * span.rows);
                // Query times transposed key gives an n × n score matrix, already divided by
                // √head_size through `scale`, which is 1/8 for a head size of 64.
                blas().sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, head_size, scale, query.data() + offset, ld,
                            key.data() + offset, ld, 0.0f, scores.data(), n);
                // Row i becomes token i's weights over its own sequence. No mask is applied, since
                // masked tokens were never packed.
                softmax_rows(scores.data(), span.rows, span.rows);
                blas().sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, head_size, n, 1.0f, scores.data(), n,
                            value.data() + offset, ld, 0.0f, context.data() + offset, ld);
            });
            parallel_for(chunks, threads, [&](std::size_t c) {
                // Allocated once per chunk and reused by its blocks. `attended` serves twice,
                // first for the attention output and then for the feed-forward output.
                std::vector<float> attended(block_rows * hidden);
                std::vector<float> inner(block_rows * w.intermediate);
                std::size_t end = c * chunk + chunk_rows(c);
                for (std::size_t first = c * chunk; first < end; first += block_rows) {
                    std::size_t count = std::min(block_rows, end - first);
                    // x can be updated in place because query, key and value were computed from
                    // the old x before this step began.
                    float* residual = x.data() + first * hidden;
                    linear(layer.attention_output, context.data() + first * hidden, count, attended.data());
                    for (std::size_t r = 0; r < count; ++r) {
                        Eigen::Map<Eigen::ArrayXf> row(residual + r * hidden, static_cast<Eigen::Index>(hidden));
                        // The sum is normalised after the addition, and the feed-forward step
                        // below reads that normalised row. Changing this order would no longer
                        // match the trained weights.
                        row += Eigen::Map<const Eigen::ArrayXf>(attended.data() + r * hidden,
                                                                static_cast<Eigen::Index>(hidden));
                        layer_norm(row.data(), layer.attention_norm, hidden, w.epsilon);
                    }
                    linear(layer.intermediate, residual, count, inner.data());
                    activate(inner.data(), count * w.intermediate, w.config.hidden_act);
                    linear(layer.output, inner.data(), count, attended.data());
                    for (std::size_t r = 0; r < count; ++r) {
                        Eigen::Map<Eigen::ArrayXf> row(residual + r * hidden, static_cast<Eigen::Index>(hidden));
                        row += Eigen::Map<const Eigen::ArrayXf>(attended.data() + r * hidden,
                                                                static_cast<Eigen::Index>(hidden));
                        layer_norm(row.data(), layer.output_norm, hidden, w.epsilon);
                    }
                }
            });
        }

        // Scatters the packed rows to their places in the batch. Groups running at the same time
        // hold different positions, so their writes never meet.
        for (std::size_t r = 0; r < rows; ++r) {
            std::copy_n(x.data() + r * hidden, hidden, states.data() + positions[r] * hidden);
        }
    };

    // Each thread takes at least min_rows_per_thread rows: below that, waking a team costs more than
    // it saves.
    const int team = static_cast<int>(
        std::clamp<std::size_t>(rows / min_rows_per_thread, 1, static_cast<std::size_t>(std::max(threads, 1))));
    // Work of a sequence of n tokens: its share of the matrix products, and attention over n.
    auto cost = [&](const Span& span) { return span.rows * (4 * span.rows + 4 * hidden + 2 * w.intermediate); };
    // With hidden 768 and intermediate 3072, 100 tokens cost 100 · (400 + 3072 + 6144) = 961600.
    // The attention term grows with the square of the length.
    std::size_t total_cost = 0;
    std::size_t largest_cost = 0;
    for (const Span& span : spans) {
        total_cost += cost(span);
        largest_cost = std::max(largest_cost, cost(span));
    }
    // Whole sequences are shared out only if none costs more than an even share. With a team of 4,
    // costs 10, 10, 10, 10 pass, since 40 is not above 40; costs 20, 10, 5, 5 do not, since 80 is
    // above 40 and three threads would wait for the first.
    if (team == 1 || spans.size() < static_cast<std::size_t>(team) ||
        largest_cost * static_cast<std::size_t>(team) > total_cost) {
        // Few or uneven sequences: every layer's work is split between the threads.
        encode(positions, spans, team);
        return states;
    }
    // Enough sequences of similar size: each thread runs whole sequences through every layer, with
    // no waiting between layers. Sequences go to groups longest first, each to the lightest group.
    std::vector<std::size_t> order(spans.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    // Sorts indices, not spans. The stable sort keeps equal lengths in batch order, so the
    // grouping is the same on each run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return spans[a].rows > spans[b].rows; });
    std::vector<std::vector<std::size_t>> groups(static_cast<std::size_t>(team));
    std::vector<std::size_t> load(groups.size(), 0);
    for (std::size_t index : order) {
        // Costs 50, 40, 30, 20 on two groups end as 50 + 20 and 40 + 30. There are at least as
        // many spans as groups and each adds load, so the first ones fill the empty groups and no
        // group reaches encode() without rows.
        std::size_t lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        groups[lightest].push_back(index);
        load[lightest] += cost(spans[index]);
    }
    parallel_for(groups.size(), team, [&](std::size_t g) {
        std::vector<std::size_t> group_positions;
        std::vector<Span> group_spans;
        for (std::size_t index : groups[g]) {
            const Span& span = spans[index];
            // The span is rebased to the group's own packed rows, while the copied positions keep
            // their batch-wide indices. The start is read before the insert below grows the list.
            group_spans.push_back({group_positions.size(), span.rows});
            group_positions.insert(group_positions.end(), positions.begin() + static_cast<std::ptrdiff_t>(span.first_row),
                                   positions.begin() + static_cast<std::ptrdiff_t>(span.first_row + span.rows));
        }
        // One thread here, because the groups already occupy the team; the loops inside then take
        // their serial path.
        encode(group_positions, group_spans, 1);
    });
    return states;
}

}  // namespace pagora::index::builtin
