/*
 * Evaluates sparse samples under a weight vector and moves the weights by gradient steps until the
 * values predict the game results. value_of is the common core: it gives the White value and its
 * slopes, from which mean_loss gets the cross-entropy and fit the gradient. white_score repeats
 * the same sum in integers. The parallel loops need no locks, because a thread writes only its own
 * slot or range and run_parallel joins every thread before the results are read. fit keeps the
 * scale fixed, so fit_scale has to come first if the scale is to suit the starting weights.
 */
#include "fit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <ostream>
#include <random>
#include <thread>

#include "eval/score.h"

namespace {

constexpr double File_Unit = 60.0;  // file weights per score unit

// Runs job(t) for t = 0 .. threads - 1, each on its own thread.
template <class Job>
void run_parallel(int threads, Job job) {
  std::vector<std::thread> pool;
  // The calling thread takes job 0 itself, so threads = 1 starts no thread at all.
  for (int t = 1; t < threads; ++t) pool.emplace_back(job, t);
  job(0);
  for (auto& thread : pool) thread.join();
}

// The part [begin, end) of n items that thread t of `threads` takes.
std::pair<std::size_t, std::size_t> share(std::size_t n, int t, int threads) {
  // Neighbouring parts meet without gap or overlap because both ends use the same rounding: 10
  // items on 4 threads give [0, 2), [2, 5), [5, 7) and [7, 10).
  return {n * t / threads, n * (t + 1) / threads};
}

struct Value {
  double v;        // White value, clamped
  double opening;  // dv / d(opening sum), 0 where the clamp holds
  double ending;
};

// The entries of sample i lie between starts[i] and starts[i + 1]; one index serves both halves,
// the ending weight lying Half_Size further on.
Value value_of(const Sample_Set& set, std::size_t i, const std::vector<double>& w) {
  double opening = 0, ending = 0;
  for (std::uint32_t k = set.starts[i]; k < set.starts[i + 1]; ++k) {
    const auto& e = set.entries[k];
    opening += e.value * w[e.index];
    ending += e.value * w[Half_Size + e.index];
  }
  const double p = set.phase[i] / double(Phase_Full);
  double v = p * opening + (1 - p) * ending;
  // The low four bits hold the shift for a positive value, the high four that for a negative one:
  // 0x31 halves a White plus and divides a White minus by 8.
  const int shift = v > 0 ? set.scale_shift[i] & 15 : v < 0 ? set.scale_shift[i] >> 4 : 0;
  const double factor = 1.0 / (1 << shift);
  v *= factor;
  if (std::abs(v) > Score_Eval_Max) return {std::clamp(v, -double(Score_Eval_Max), double(Score_Eval_Max)), 0, 0};
  // The slopes follow from v = factor * (p * opening + (1 - p) * ending): with p = 0.75 and a
  // shift of 1 they are 0.375 and 0.125.
  return {v, p * factor, (1 - p) * factor};
}

// Cross-entropy of result y under sigmoid(z), and its derivative in z.
double loss_of(double z, double y) { return std::log1p(std::exp(-std::abs(z))) + std::max(-z, 0.0) + (1 - y) * z; }
// The derivative of loss_of in z is sigmoid(z) - y, which fit uses directly.
double sigmoid(double z) { return 1 / (1 + std::exp(-z)); }

}  // namespace

Model model_from_file(std::span<const std::int32_t> file) {
  Model model;
  model.weights.resize(file.size());
  for (std::size_t i = 0; i < file.size(); ++i) model.weights[i] = file[i] / File_Unit;
  return model;
}

std::vector<std::int32_t> file_weights(const Model& model) {
  std::vector<std::int32_t> file(model.weights.size());
  for (std::size_t i = 0; i < file.size(); ++i)
    file[i] = std::int32_t(std::clamp(std::lround(model.weights[i] * File_Unit), -32768L, 32767L));
  return file;
}

double white_value(const Sample_Set& set, std::size_t i, const std::vector<double>& weights) {
  return value_of(set, i, weights).v;
}

int white_score(const Sample_Set& set, std::size_t i, std::span<const std::int32_t> w) {
  std::int32_t opening = 0, ending = 0;
  for (std::uint32_t k = set.starts[i]; k < set.starts[i + 1]; ++k) {
    const auto& e = set.entries[k];
    opening += e.value * w[e.index];
    ending += e.value * w[Half_Size + e.index];
  }
  int v = blend(set.phase[i], opening, ending);
  const int shift = v > 0 ? set.scale_shift[i] & 15 : v < 0 ? set.scale_shift[i] >> 4 : 0;
  // Division rounds towards zero for both signs, where a right shift would round negatives down:
  // -5 / 2 is -2, but -5 >> 1 is -3.
  return clamp(v / (1 << shift));
}

double mean_loss(const Sample_Set& set, const Model& model, int threads) {
  if (set.size() == 0) return 0;
  // Each thread adds up locally and writes its slot once, at the end.
  std::vector<double> sums(threads, 0.0);
  run_parallel(threads, [&](int t) {
    const auto [begin, end] = share(set.size(), t, threads);
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
      sum += loss_of(model.scale * value_of(set, i, model.weights).v, set.white_result[i]);
    sums[t] = sum;
  });
  return std::accumulate(sums.begin(), sums.end(), 0.0) / double(set.size());
}

double fit_scale(const Sample_Set& set, Model& model, int threads) {
  // Golden-section search over the logarithm of the scale; the loss is
  // convex in the scale for fixed values.
  const double golden = (std::sqrt(5.0) - 1) / 2;
  double lo = std::log(1e-4), hi = std::log(1e-1);
  // Every trial overwrites model.scale, so the last call of loss_at decides which scale the model
  // keeps.
  auto loss_at = [&](double log_scale) {
    model.scale = std::exp(log_scale);
    return mean_loss(set, model, threads);
  };
  double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
  double fa = loss_at(a), fb = loss_at(b);
  for (int step = 0; step < 40; ++step) {
    // The lower of the two inner points shows which end to drop. The golden ratio makes the
    // surviving inner point fall where the next step needs one, so a step costs one new pass over
    // the samples, not two. Forty steps shrink the interval by a factor of about 4e-9.
    if (fa < fb) {
      hi = b, b = a, fb = fa;
      a = hi - golden * (hi - lo);
      fa = loss_at(a);
    } else {
      lo = a, a = b, fa = fb;
      b = lo + golden * (hi - lo);
      fb = loss_at(b);
    }
  }
  return loss_at((lo + hi) / 2);
}

void fit(const Sample_Set& train, const Sample_Set& valid, Model& model, const Fit_Options& options,
         std::ostream& log) {
  const int threads = std::max(options.threads, 1);
  const std::size_t n = model.weights.size();
  // One full gradient per thread lets the threads add up samples that share features without
  // locking, at a cost of threads * n doubles.
  std::vector<std::vector<double>> gradients(threads, std::vector<double>(n, 0.0));
  std::vector<double> first(n, 0.0), second(n, 0.0);  // Adam's moment estimates
  constexpr double Beta1 = 0.9, Beta2 = 0.999, Epsilon = 1e-12;

  std::vector<std::size_t> order(train.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(options.seed);
  Model best = model;
  // The starting model counts as the first best, so an epoch has to beat it before its weights are
  // kept.
  double best_loss = valid.size() > 0 ? mean_loss(valid, model, threads) : mean_loss(train, model, threads);
  long long step = 0;
  const auto started = std::chrono::steady_clock::now();

  for (int epoch = 1; epoch <= options.epochs; ++epoch) {
    // With 12 epochs and a rate of 0.5 this runs from 0.5 down to 0.05; the max avoids a division
    // by zero for a single epoch, which runs at the full rate.
    const double rate = options.rate * (1 - 0.9 * (epoch - 1) / std::max(options.epochs - 1, 1));
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t start = 0; start < order.size(); start += options.batch) {
      const std::size_t count = std::min<std::size_t>(options.batch, order.size() - start);
      run_parallel(threads, [&](int t) {
        std::vector<double>& g = gradients[t];
        const auto [begin, end] = share(count, t, threads);
        for (std::size_t j = start + begin; j < start + end; ++j) {
          const std::size_t i = order[j];
          const Value v = value_of(train, i, model.weights);
          // Only a clamped value has both slopes zero, and such a sample cannot move any weight.
          if (v.opening == 0 && v.ending == 0) continue;
          // Chain rule: the loss slope in z times the scale gives the slope in v.
          const double d = (sigmoid(model.scale * v.v) - train.white_result[i]) * model.scale;
          for (std::uint32_t k = train.starts[i]; k < train.starts[i + 1]; ++k) {
            const auto& e = train.entries[k];
            g[e.index] += d * v.opening * e.value;
            g[Half_Size + e.index] += d * v.ending * e.value;
          }
        }
      });
      ++step;
      // The moments start at zero and are too small at first; dividing by these makes up for it.
      // At step 1 the first moment is 0.1 * g and the correction 0.1, which gives back g.
      const double correction1 = 1 - std::pow(Beta1, double(step));
      const double correction2 = 1 - std::pow(Beta2, double(step));
      // This pass is split by weight, not by sample, so one thread alone sums, clears and updates
      // a given weight. It must follow the join of the gradient pass.
      run_parallel(threads, [&](int t) {
        const auto [begin, end] = share(n, t, threads);
        for (std::size_t i = begin; i < end; ++i) {
          double g = 0;
          for (auto& thread_gradient : gradients) {
            g += thread_gradient[i];
            thread_gradient[i] = 0;
          }
          // The skip also leaves out the L2 term and the decay of both moments.
          if (g == 0) continue;  // weights no sample of the batch uses stay as they are
          g /= double(count);
          g += options.l2 * model.weights[i];
          first[i] = Beta1 * first[i] + (1 - Beta1) * g;
          second[i] = Beta2 * second[i] + (1 - Beta2) * g * g;
          model.weights[i] -= rate * (first[i] / correction1) / (std::sqrt(second[i] / correction2) + Epsilon);
        }
      });
    }
    const double train_loss = mean_loss(train, model, threads);
    const double valid_loss = valid.size() > 0 ? mean_loss(valid, model, threads) : train_loss;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log << "epoch " << epoch << " of " << options.epochs << ": training loss " << train_loss
        << ", validation loss " << valid_loss << ", " << std::lround(elapsed / epoch * (options.epochs - epoch))
        << " s left" << std::endl;
    // A tie keeps the earlier epoch.
    if (valid_loss < best_loss) {
      best_loss = valid_loss;
      best = model;
    }
  }
  model = best;
}
