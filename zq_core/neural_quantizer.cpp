#include "zq_core/neural_quantizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zq {

namespace {

using Neuron = std::array<double, 4>; // red, green, blue, alpha on 0..255

// The learning schedule of the original network, in its own terms.
constexpr int kCycles = 100;          // steps of falling learning rate and radius
constexpr double kInitialAlpha = 1.0; // learning rate at the start
constexpr double kRadiusDecrease = 1.0 / 30;
constexpr double kBeta = 1.0 / 1024;  // how fast a neuron's win frequency moves
constexpr double kGamma = 1024;       // how much a frequent winner is held back
// Strides through the pixels that share no factor with any picture's length but rarely.
constexpr std::array<int, 4> kPrimes{499, 491, 487, 503};

class Network {
public:
    explicit Network(int size) : _neurons(size), _frequency(size, 1.0 / size), _bias(size, 0.0)
    {
        // Spread along the grey diagonal, alpha included, so every neuron starts in reach.
        for (int i = 0; i < size; ++i) {
            const double v = 255.0 * i / std::max(1, size - 1);
            _neurons[i] = {v, v, v, v};
        }
    }

    void learn(const std::vector<Neuron> &pixels, int sampling)
    {
        const int size = int(_neurons.size());
        const qsizetype count = qsizetype(pixels.size());
        if (count == 0)
            return;
        const qsizetype samples = std::max<qsizetype>(1, count / sampling);
        const qsizetype delta = std::max<qsizetype>(1, samples / kCycles);
        const double alphaDecrease = 30.0 + (sampling - 1) / 3.0;
        double alpha = kInitialAlpha;
        double radius = size / 8.0;
        qsizetype step = 1;
        for (int prime : kPrimes) {
            if (count % prime != 0) {
                step = prime;
                break;
            }
        }
        if (count < kPrimes.back())
            step = 1;
        qsizetype at = 0;
        for (qsizetype i = 0; i < samples; ++i) {
            const Neuron &pixel = pixels[size_t(at)];
            const int winner = contest(pixel);
            move(winner, alpha, pixel);
            const int reach = int(radius);
            if (reach > 1)
                moveNeighbours(winner, reach, alpha, pixel);
            at = (at + step) % count;
            if ((i + 1) % delta == 0) {
                alpha -= alpha / alphaDecrease;
                radius -= radius * kRadiusDecrease;
            }
        }
    }

    QList<QRgb> colours() const
    {
        QList<QRgb> out;
        out.reserve(qsizetype(_neurons.size()));
        auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
        for (const Neuron &n : _neurons)
            out.append(qRgba(channel(n[0]), channel(n[1]), channel(n[2]), channel(n[3])));
        return out;
    }

private:
    // The neuron nearest the pixel, corrected by how often each has won, so rarely used neurons
    // still get a chance; every neuron's frequency and bias move a little.
    int contest(const Neuron &pixel)
    {
        double best = 1e30;
        double bestBiased = 1e30;
        int bestBiasedAt = 0;
        for (size_t i = 0; i < _neurons.size(); ++i) {
            const Neuron &n = _neurons[i];
            const double distance = std::fabs(n[0] - pixel[0]) + std::fabs(n[1] - pixel[1]) + std::fabs(n[2] - pixel[2])
                + std::fabs(n[3] - pixel[3]);
            if (distance < best)
                best = distance;
            const double biased = distance - _bias[i];
            if (biased < bestBiased) {
                bestBiased = biased;
                bestBiasedAt = int(i);
            }
            const double share = _frequency[i] * kBeta;
            _frequency[i] -= share;
            _bias[i] += share * kGamma;
        }
        _frequency[size_t(bestBiasedAt)] += kBeta;
        _bias[size_t(bestBiasedAt)] -= kBeta * kGamma;
        return bestBiasedAt;
    }

    void move(int at, double alpha, const Neuron &pixel)
    {
        Neuron &n = _neurons[size_t(at)];
        for (int c = 0; c < 4; ++c)
            n[c] -= alpha * (n[c] - pixel[c]);
    }

    void moveNeighbours(int at, int reach, double alpha, const Neuron &pixel)
    {
        const int size = int(_neurons.size());
        const double reachSquared = double(reach) * reach;
        for (int offset = 1; offset < reach; ++offset) {
            const double rate = alpha * (reachSquared - double(offset) * offset) / reachSquared;
            if (at - offset >= 0)
                move(at - offset, rate, pixel);
            if (at + offset < size)
                move(at + offset, rate, pixel);
        }
    }

    std::vector<Neuron> _neurons;
    std::vector<double> _frequency;
    std::vector<double> _bias;
};

} // namespace

NeuralQuantizer::NeuralQuantizer(int colours, int sampling) : _colours(std::clamp(colours, 1, 256)), _sampling(std::clamp(sampling, 1, 30))
{
}

QList<QRgb> NeuralQuantizer::palette(const QImage &image) const
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<Neuron> pixels;
    pixels.reserve(size_t(rgba.width()) * size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            const uchar *p = line + 4 * x;
            pixels.push_back({double(p[0]), double(p[1]), double(p[2]), double(p[3])});
        }
    }
    Network network(_colours);
    network.learn(pixels, _sampling);
    QList<QRgb> colours = network.colours();
    // A learnt colour is only ever near clear; a cut-out's background must stay exactly clear.
    const bool clear = std::any_of(pixels.begin(), pixels.end(), [](const Neuron &p) { return p[3] == 0; });
    if (clear && !colours.isEmpty()) {
        auto weight = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) + qAlpha(c); };
        const auto nearest = std::min_element(colours.begin(), colours.end(),
                                              [&](QRgb a, QRgb b) { return weight(a) < weight(b); });
        *nearest = qRgba(0, 0, 0, 0);
    }
    return colours;
}

} // namespace zq
