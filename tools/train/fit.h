// Logistic regression of game results on the evaluation: the probability
// that White wins is sigmoid(scale * v), v the evaluation's White value of
// the position (both halves blended by the phase, the drawish scaling and the
// clamp applied as eval applies them), fitted by Adam over the sparse
// features with L2 regularisation of every weight on all cores.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "samples.h"

// Weights in score units (hundredths of a man; the file stores 60 times
// these), opening half then ending half as in the file.
struct Model {
  std::vector<double> weights;
  double scale = 1.0 / 200;  // of the sigmoid, per score unit
};

Model model_from_file(std::span<const std::int32_t> file_weights);
// The file form: 60 times the weights, rounded, clamped to signed 16 bits.
std::vector<std::int32_t> file_weights(const Model& model);

// The White value of sample i under real weights.
double white_value(const Sample_Set& set, std::size_t i, const std::vector<double>& weights);
// The White value of sample i under file weights, with eval's rounding: the
// value eval gives the position from White's point of view.
int white_score(const Sample_Set& set, std::size_t i, std::span<const std::int32_t> file_weights);

// Mean cross-entropy of the results under the model; threads > 0.
double mean_loss(const Sample_Set& set, const Model& model, int threads);
// Sets the model's scale to the one of least loss for its weights; returns
// that loss.
double fit_scale(const Sample_Set& set, Model& model, int threads);

struct Fit_Options {
  int epochs = 12;
  int batch = 4096;
  double rate = 0.5;   // Adam step, score units; falls linearly to a tenth
  // Gradient l2 * weight added to every weight a batch touches, so that a
  // weight is held back in proportion to how often it is seen: a rare
  // feature's weight (a second king in the opening, say) cannot run away.
  double l2 = 1e-8;
  int threads = 1;
  unsigned seed = 1;
};

// Fits the weights (the scale stays as it is), printing the training and
// validation loss after every epoch; the model ends with the weights of the
// epoch of least validation loss (of least training loss without validation
// samples).
void fit(const Sample_Set& train, const Sample_Set& valid, Model& model, const Fit_Options& options,
         std::ostream& log);
