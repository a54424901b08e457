#include "detection/stage_training.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace tarkel {

namespace {

// A stage that cannot reach its false-alarm rate (identical positives and negatives) ends here.
constexpr int kMaxTreesPerStage = 1000;
constexpr int kFeatureChunks = 64;

struct Stump {
    int feature = -1;
    float threshold = 0;
    double leftValue = 0, rightValue = 0;
    double leftError = 0, rightError = 0;
    double error = std::numeric_limits<double>::infinity();
};

// The targets and weights a split is chosen for, with their products ready.
struct SplitData {
    std::vector<double> w, wy, wyy;
    int errorCode = 3;
    double totalW = 0, totalWy = 0, totalWyy = 0;
};

SplitData splitData(const std::vector<double>& y, const std::vector<double>& w, const std::vector<int>& members,
                    int errorCode)
{
    SplitData d;
    d.errorCode = errorCode;
    const size_t n = y.size();
    d.w.assign(n, 0);
    d.wy.assign(n, 0);
    d.wyy.assign(n, 0);
    for (int i : members) {
        d.w[i] = w[i];
        d.wy[i] = w[i] * y[i];
        d.wyy[i] = w[i] * y[i] * y[i];
        d.totalW += d.w[i];
        d.totalWy += d.wy[i];
        d.totalWyy += d.wyy[i];
    }
    return d;
}

double entropyTerm(double weight, double p) { return p <= FLT_MIN ? 0.0 : -weight * std::log(p); }

// The split between the samples scanned so far (left) and the rest. Only a split that beats
// the best so far has its values and side errors worked out.
inline void considerSplit(int feature, float threshold, double wl, double wyl, double wyyl, const SplitData& d,
                          Stump& best)
{
    const double wr = d.totalW - wl, wyr = d.totalWy - wyl;
    if (d.errorCode == 3) {
        // Least squares: each side's error is its sum of w*y*y less (sum of w*y)^2 / (sum of w).
        const double explained = (wl > 0 ? wyl * wyl / wl : 0) + (wr > 0 ? wyr * wyr / wr : 0);
        const double error = d.totalWyy - explained;
        if (!(error < best.error))
            return;
        const double ml = wl > 0 ? wyl / wl : 0, mr = wr > 0 ? wyr / wr : 0;
        const double el = wyyl - 2 * ml * wyl + ml * ml * wl;
        const double er = (d.totalWyy - wyyl) - 2 * mr * wyr + mr * mr * wr;
        best = {feature, threshold, ml, mr, el, er, error};
        return;
    }
    const double ml = wl > 0 ? wyl / wl : 0, mr = wr > 0 ? wyr / wr : 0;
    const double pl = (1 + ml) / 2, pr = (1 + mr) / 2;
    const double posl = (wl + wyl) / 2, posr = (wr + wyr) / 2;
    double el, er;
    if (d.errorCode == 0) {
        el = std::min(posl, wl - posl);
        er = std::min(posr, wr - posr);
    } else if (d.errorCode == 1) {
        el = 2 * posl * (1 - pl);
        er = 2 * posr * (1 - pr);
    } else {
        el = entropyTerm(posl, pl) + entropyTerm(wl - posl, 1 - pl);
        er = entropyTerm(posr, pr) + entropyTerm(wr - posr, 1 - pr);
    }
    if (el + er < best.error)
        best = {feature, threshold, pl, pr, el, er, el + er};
}

// Scans the samples of one feature in ascending order of value; only the first sample of a run
// of equal values starts a candidate split.
template <class Index>
void scanFeature(int feature, const float* values, const Index* order, int count, const uint8_t* member,
                 const SplitData& d, Stump& best)
{
    // Most least-squares splits fall clearly short of the best so far, which products tell
    // without the divisions: the explained part (wyl^2/wl + wyr^2/wr) must exceed `bar`. The
    // margin, far above rounding, leaves the choice that of the full test.
    const bool leastSquares = d.errorCode == 3;
    double bar = 0;
    auto raiseBar = [&] {
        const double need = d.totalWyy - best.error;
        bar = need - 1e-9 * (std::fabs(need) + d.totalWyy);
    };
    raiseBar();
    double wl = 0, wyl = 0, wyyl = 0;
    float previous = 0;
    bool any = false;
    for (int j = 0; j < count; ++j) {
        const int i = order[j];
        if (member && !member[i])
            continue;
        const float v = values[j];
        if (!any || v != previous) {
            const double wr = d.totalW - wl, wyr = d.totalWy - wyl;
            if (!(leastSquares && wl > 0 && wr > 0 && wyl * wyl * wr + wyr * wyr * wl < bar * (wl * wr))) {
                considerSplit(feature, any ? (v + previous) * 0.5f : v, wl, wyl, wyyl, d, best);
                raiseBar();
            }
        }
        wl += d.w[i];
        wyl += d.wy[i];
        wyyl += d.wyy[i];
        previous = v;
        any = true;
    }
}

// Float values as unsigned keys in the same order.
inline uint32_t sortableBits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

inline float fromSortable(uint32_t b)
{
    b = (b & 0x80000000u) ? (b & 0x7FFFFFFFu) : ~b;
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Samples sorted by value, ties in the order given (which is by sample number): a radix sort
// of (value bits, sample) pairs, one byte of the value per pass, the counts of all four bytes
// taken in one sweep.
struct SortScratch {
    std::vector<uint64_t> pairs, spare;
    void resize(size_t m)
    {
        pairs.resize(m);
        spare.resize(m);
    }
    void set(int j, float value, int sample)
    {
        pairs[j] = static_cast<uint64_t>(sortableBits(value)) << 32 | static_cast<uint32_t>(sample);
    }
    float value(int j) const { return fromSortable(static_cast<uint32_t>(pairs[j] >> 32)); }
    int sample(int j) const { return static_cast<int>(static_cast<uint32_t>(pairs[j])); }
};

void radixSort(SortScratch& s, int m)
{
    uint32_t count[4][256] = {};
    for (int j = 0; j < m; ++j) {
        const uint32_t key = static_cast<uint32_t>(s.pairs[j] >> 32);
        ++count[0][key & 255];
        ++count[1][(key >> 8) & 255];
        ++count[2][(key >> 16) & 255];
        ++count[3][key >> 24];
    }
    for (int pass = 0; pass < 4; ++pass) {
        const int shift = 32 + 8 * pass;
        uint32_t* at = count[pass];
        if (at[(s.pairs[0] >> shift) & 255] == static_cast<uint32_t>(m))
            continue;  // every key has this byte alike
        uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const uint32_t c = at[b];
            at[b] = sum;
            sum += c;
        }
        for (int j = 0; j < m; ++j)
            s.spare[at[(s.pairs[j] >> shift) & 255]++] = s.pairs[j];
        s.pairs.swap(s.spare);
    }
}

// Sorts the given samples by the feature's value into values/order.
void sortSamples(const FeatureProbe& probe, const std::vector<TrainingWindow>& samples, const std::vector<int>& which,
                 SortScratch& s, float* values, int* order)
{
    const int m = static_cast<int>(which.size());
    if (m == 0)
        return;
    s.resize(m);
    for (int j = 0; j < m; ++j)
        s.set(j, featureValue(probe, samples[which[j]]), which[j]);
    radixSort(s, m);
    for (int j = 0; j < m; ++j) {
        values[j] = s.value(j);
        order[j] = s.sample(j);
    }
}

// Finds the best split over all features. The samples' values are sorted once per stage when
// they fit the memory budget, else per search; both give the same splits.
class SplitFinder {
public:
    SplitFinder(const std::vector<FeatureProbe>& probes, const std::vector<TrainingWindow>& samples, size_t budget,
                SortedValues& store)
        : probes_(probes), samples_(samples), n_(static_cast<int>(samples.size()))
    {
        const size_t f = probes.size();
        kept_ = n_ <= 65535 && f * n_ * (sizeof(float) + sizeof(uint16_t)) <= budget;
        if (!kept_)
            return;
        if (store.capacity < f * n_) {
            store.values.reset();
            store.order.reset();
            store.values.reset(new float[f * n_]);
            store.order.reset(new uint16_t[f * n_]);
            store.capacity = f * n_;
        }
        values_ = store.values.get();
        order_ = store.order.get();
        // Values are worked out a block of features at a time, sample by sample, so that each
        // sample's integral images stay in the cache.
        constexpr size_t kBlock = 64;
        cv::parallel_for_(cv::Range(0, kFeatureChunks), [&](const cv::Range& r) {
            SortScratch scratch;
            scratch.resize(n_);
            std::vector<float> block(kBlock * n_);
            for (int c = r.start; c < r.end; ++c)
                for (size_t b = chunkStart(c); b < chunkStart(c + 1); b += kBlock) {
                    const size_t e = std::min(b + kBlock, chunkStart(c + 1));
                    for (int i = 0; i < n_; ++i)
                        for (size_t k = b; k < e; ++k)
                            block[(k - b) * n_ + i] = featureValue(probes_[k], samples_[i]);
                    for (size_t k = b; k < e; ++k) {
                        for (int i = 0; i < n_; ++i)
                            scratch.set(i, block[(k - b) * n_ + i], i);
                        radixSort(scratch, n_);
                        for (int j = 0; j < n_; ++j) {
                            values_[k * n_ + j] = scratch.value(j);
                            order_[k * n_ + j] = static_cast<uint16_t>(scratch.sample(j));
                        }
                    }
                }
        });
    }

    Stump best(const std::vector<int>& members, const SplitData& d) const
    {
        std::vector<uint8_t> member(n_, 0);
        for (int i : members)
            member[i] = 1;
        std::vector<Stump> bests(kFeatureChunks);
        cv::parallel_for_(cv::Range(0, kFeatureChunks), [&](const cv::Range& r) {
            SortScratch scratch;
            std::vector<float> values(members.size());
            std::vector<int> order(members.size());
            for (int c = r.start; c < r.end; ++c)
                for (size_t k = chunkStart(c); k < chunkStart(c + 1); ++k) {
                    if (kept_) {
                        scanFeature(static_cast<int>(k), &values_[k * n_], &order_[k * n_], n_, member.data(), d,
                                    bests[c]);
                    } else {
                        sortSamples(probes_[k], samples_, members, scratch, values.data(), order.data());
                        scanFeature(static_cast<int>(k), values.data(), order.data(), static_cast<int>(members.size()),
                                    nullptr, d, bests[c]);
                    }
                }
        });
        Stump best;
        for (const Stump& s : bests)
            if (s.error < best.error)
                best = s;
        return best;
    }

    // The best split on one given feature (the refit of a mirrored node).
    Stump bestOn(const FeatureProbe& probe, const std::vector<int>& members, const SplitData& d) const
    {
        SortScratch scratch;
        std::vector<float> values(members.size());
        std::vector<int> order(members.size());
        sortSamples(probe, samples_, members, scratch, values.data(), order.data());
        Stump best;
        scanFeature(0, values.data(), order.data(), static_cast<int>(members.size()), nullptr, d, best);
        return best;
    }

private:
    size_t chunkStart(int c) const { return probes_.size() * c / kFeatureChunks; }
    const std::vector<FeatureProbe>& probes_;
    const std::vector<TrainingWindow>& samples_;
    int n_;
    bool kept_ = false;
    float* values_ = nullptr;
    uint16_t* order_ = nullptr;
};

// The targets restricted to a node's samples: the totals are those of its samples only.
SplitData splitData(const SplitData& all, const std::vector<int>& members)
{
    SplitData d;
    d.errorCode = all.errorCode;
    d.w.assign(all.w.size(), 0);
    d.wy.assign(all.w.size(), 0);
    d.wyy.assign(all.w.size(), 0);
    for (int i : members) {
        d.w[i] = all.w[i];
        d.wy[i] = all.wy[i];
        d.wyy[i] = all.wyy[i];
        d.totalW += d.w[i];
        d.totalWy += d.wy[i];
        d.totalWyy += d.wyy[i];
    }
    return d;
}

// A tree while it grows: per node its stump, probe and side links (-1 while a side is a leaf).
struct GrowingTree {
    std::vector<Stump> stumps;
    std::vector<FeatureProbe> probes;
    std::vector<HaarFeature> features;
    std::vector<int> left, right;
};

void classifyValues(Stump& s)
{
    s.leftValue = s.leftValue >= 0.5 ? 1 : -1;
    s.rightValue = s.rightValue >= 0.5 ? 1 : -1;
}

// A value as the stage file keeps it ("%e", six decimals): training goes on with exactly what
// the detector will read, so the samples training counts as accepted are accepted there too.
float asWritten(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%e", static_cast<double>(v));
    return std::strtof(text, nullptr);
}

// The largest written value not above v: a stage threshold rounded up would reject the
// positives that lie on it.
float writtenNotAbove(float v)
{
    float w = asWritten(v);
    for (double step = std::max(std::fabs(static_cast<double>(v)) * 1e-7, 1e-30); w > v; step *= 2)
        w = asWritten(static_cast<float>(v - step));
    return w;
}

struct Candidate {
    Stump stump;
    std::vector<int> members;
    int parent;
    bool leftSide;
    double gain;
};

GrowingTree growTree(const SplitFinder& finder, const std::vector<HaarFeature>& features,
                     const std::vector<FeatureProbe>& probes, const std::vector<TrainingWindow>& samples,
                     const std::vector<int>& subset, const SplitData& d, int splits, bool classify)
{
    GrowingTree tree;
    std::vector<std::vector<int>> members;
    auto addNode = [&](Stump s, std::vector<int> m) {
        if (classify)
            classifyValues(s);
        s.threshold = asWritten(s.threshold);
        tree.stumps.push_back(s);
        tree.features.push_back(features[s.feature]);
        tree.probes.push_back(probes[s.feature]);
        tree.left.push_back(-1);
        tree.right.push_back(-1);
        members.push_back(std::move(m));
    };
    addNode(finder.best(subset, d), subset);
    std::vector<Candidate> candidates;
    for (int i = 1; i < splits; ++i) {
        const int p = i - 1;
        const Stump& ps = tree.stumps[p];
        std::vector<int> sides[2];
        for (int s : members[p])
            sides[featureValue(tree.probes[p], samples[s]) < ps.threshold ? 0 : 1].push_back(s);
        for (int side = 0; side < 2; ++side) {
            const double sideError = side == 0 ? ps.leftError : ps.rightError;
            if (sideError == 0 || sides[side].empty())
                continue;
            Stump c = finder.best(sides[side], splitData(d, sides[side]));
            if (c.feature < 0)
                continue;
            candidates.push_back({c, std::move(sides[side]), p, side == 0, sideError - (c.leftError + c.rightError)});
        }
        if (candidates.empty())
            break;
        size_t pick = 0;
        for (size_t k = 1; k < candidates.size(); ++k)
            if (candidates[k].gain > candidates[pick].gain)
                pick = k;
        Candidate chosen = std::move(candidates[pick]);
        candidates[pick] = std::move(candidates.back());
        candidates.pop_back();
        (chosen.leftSide ? tree.left : tree.right)[chosen.parent] = i;
        addNode(chosen.stump, std::move(chosen.members));
    }
    return tree;
}

// Every leaf gets its number: nodes in order, left side before right.
WeakTree finishTree(const GrowingTree& g)
{
    WeakTree tree;
    for (size_t k = 0; k < g.stumps.size(); ++k) {
        TreeNode node;
        node.feature = g.features[k];
        node.threshold = g.stumps[k].threshold;
        for (int side = 0; side < 2; ++side) {
            const int child = side == 0 ? g.left[k] : g.right[k];
            int link = child;
            if (child < 0) {
                link = -static_cast<int>(tree.leaves.size());
                tree.leaves.push_back(static_cast<float>(side == 0 ? g.stumps[k].leftValue : g.stumps[k].rightValue));
            }
            (side == 0 ? node.left : node.right) = link;
        }
        tree.nodes.push_back(node);
    }
    return tree;
}

// The weight-trimmed subset: the heaviest samples that carry the wanted share of the weight,
// with every sample as heavy as the lightest one kept.
std::vector<int> trimmedSubset(const std::vector<double>& w, float fraction)
{
    std::vector<int> all(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        all[i] = static_cast<int>(i);
    if (!(fraction > 0 && fraction < 1) || w.empty())
        return all;
    std::vector<double> sorted = w;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double v : sorted)
        total += v;
    double budget = (1 - fraction) * total;
    size_t k = 0;
    for (; k < sorted.size(); ++k) {
        budget -= sorted[k];
        if (budget <= 0)
            break;
    }
    const double cut = sorted[std::min(k, sorted.size() - 1)];
    std::vector<int> kept;
    for (size_t i = 0; i < w.size(); ++i)
        if (w[i] >= cut)
            kept.push_back(static_cast<int>(i));
    return kept;
}

float treeOutputOn(const WeakTree& tree, const std::vector<FeatureProbe>& probes, const TrainingWindow& s)
{
    return treeOutput(tree, [&](int node) { return featureValue(probes[node], s); });
}

void normalise(std::vector<double>& w, double divisor)
{
    if (divisor > 0)
        for (double& v : w)
            v /= divisor;
}

double sumOf(const std::vector<double>& w)
{
    double s = 0;
    for (double v : w)
        s += v;
    return s;
}

// Reflects every node of the tree and refits each node's split on its reflected feature over
// the trimmed samples.
void mirrorTree(GrowingTree& g, const SplitFinder& finder, const std::vector<int>& subset, const SplitData& d,
                cv::Size window, bool classify)
{
    for (size_t k = 0; k < g.stumps.size(); ++k) {
        g.features[k] = mirroredFeature(g.features[k], window.width);
        g.probes[k] = featureProbe(g.features[k], window);
        Stump s = finder.bestOn(g.probes[k], subset, d);
        if (classify)
            classifyValues(s);
        s.threshold = asWritten(s.threshold);
        s.feature = g.stumps[k].feature;
        g.stumps[k] = s;
    }
}

}  // namespace

StageOutcome trainStage(const std::vector<HaarFeature>& features, const std::vector<TrainingWindow>& samples,
                        int positives, const TrainingSetup& setup, SortedValues& store,
                        const std::function<void()>& poll, int splitLimit)
{
    const int n = static_cast<int>(samples.size());
    const int negatives = n - positives;
    std::vector<FeatureProbe> probes;
    probes.reserve(features.size());
    for (const HaarFeature& f : features)
        probes.push_back(featureProbe(f, setup.window));
    const SplitFinder finder(probes, samples, setup.memoryBudget, store);

    std::vector<double> y(n), w(n), logit(n, 0.0);
    for (int i = 0; i < n; ++i) {
        y[i] = i < positives ? 1.0 : -1.0;
        w[i] = setup.equalWeights ? 1.0 / n : 0.5 / (i < positives ? positives : negatives);
    }
    const Boosting type = setup.boosting;
    const int errorCode = type == Boosting::Gentle || type == Boosting::Logit ? 3 : setup.splitError;
    const bool classify = type == Boosting::Discrete;
    std::vector<double> target = y;
    auto logitStep = [&] {
        for (int i = 0; i < n; ++i) {
            const double p = 1 / (1 + std::exp(-logit[i]));
            w[i] = std::max(p * (1 - p), 1e-4);
            target[i] = i < positives ? 1 / std::max(p, 0.01) : -1 / std::max(1 - p, 0.01);
        }
    };
    if (type == Boosting::Logit)
        logitStep();

    StageOutcome out;
    std::vector<double> score(n, 0.0);
    std::vector<float> outputs(n);
    int splits = 0;
    for (;;) {
        const std::vector<int> subset = trimmedSubset(w, setup.weightFraction);
        const SplitData d = splitData(target, w, subset, errorCode);
        GrowingTree grown = growTree(finder, features, probes, samples, subset, d, std::max(1, setup.splits), classify);
        if (setup.symmetric && out.stage.trees.size() % 2 == 1)
            mirrorTree(grown, finder, subset, d, setup.window, classify);
        WeakTree tree = finishTree(grown);
        for (int i = 0; i < n; ++i)
            outputs[i] = treeOutputOn(tree, grown.probes, samples[i]);

        double alpha = 1;
        const double before = sumOf(w);
        switch (type) {
        case Boosting::Discrete: {
            double wrong = 0;
            for (int i = 0; i < n; ++i)
                if (outputs[i] != y[i])
                    wrong += w[i];
            const double eps = std::clamp(wrong / before, 1e-5, 1 - 1e-5);
            alpha = std::log((1 - eps) / eps);
            for (int i = 0; i < n; ++i)
                if (outputs[i] != y[i])
                    w[i] *= std::exp(alpha);
            normalise(w, before + sumOf(w));
            break;
        }
        case Boosting::Real:
            for (int i = 0; i < n; ++i) {
                const double p = std::clamp(static_cast<double>(outputs[i]), 1e-5, 1 - 1e-5);
                w[i] *= std::exp(-((y[i] + 1) / 2 - 0.5) * std::log(p / (1 - p)));
            }
            normalise(w, sumOf(w));
            for (float& v : tree.leaves) {
                const double p = std::clamp(static_cast<double>(v), 1e-5, 1 - 1e-5);
                v = static_cast<float>(std::log(p / (1 - p)));
            }
            break;
        case Boosting::Logit:
            for (int i = 0; i < n; ++i)
                logit[i] += outputs[i];
            logitStep();
            break;
        case Boosting::Gentle:
            for (int i = 0; i < n; ++i)
                w[i] *= std::exp(-outputs[i] * y[i]);
            normalise(w, sumOf(w));
            break;
        }
        for (float& v : tree.leaves)
            v = asWritten(type == Boosting::Discrete ? static_cast<float>(v * alpha) : v);

        for (int i = 0; i < n; ++i)
            score[i] += treeOutputOn(tree, grown.probes, samples[i]);
        splits += static_cast<int>(tree.nodes.size());
        out.stage.trees.push_back(std::move(tree));
        poll();

        std::vector<double> pos(score.begin(), score.begin() + positives);
        std::sort(pos.begin(), pos.end());
        const int at = std::clamp(static_cast<int>((1.0f - setup.minHitRate) * positives), 0, positives - 1);
        const float threshold = writtenNotAbove(static_cast<float>(pos[at]));
        int hits = 0, alarms = 0;
        for (int i = 0; i < n; ++i)
            if (score[i] >= threshold - 0.00001)
                ++(i < positives ? hits : alarms);
        out.stage.threshold = threshold;
        out.hitRate = static_cast<float>(hits) / positives;
        out.falseAlarm = negatives > 0 ? static_cast<float>(alarms) / negatives : 0.0f;
        if (out.falseAlarm <= setup.maxFalseAlarm || (splitLimit > 0 && splits >= splitLimit))
            break;
        if (static_cast<int>(out.stage.trees.size()) >= kMaxTreesPerStage) {
            out.treeLimitReached = true;
            break;
        }
    }
    return out;
}

}  // namespace tarkel
