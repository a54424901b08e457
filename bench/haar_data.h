// Generated training data for the Haar engine: bright blurred blobs (the objects) on textured
// backgrounds. Deterministic for a seed, so tests and benchmarks see the same images; and the
// share of such windows a cascade accepts, the way they score it.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "detection/haar_detector.h"

namespace tarkel::haardata {

// Texture: blurred noise at two scales and a slow gradient, grey levels 0 to 255.
inline cv::Mat background(cv::Size size, unsigned seed)
{
    std::mt19937 random(seed);
    cv::Mat coarse(size, CV_32F), fine(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            coarse.at<float>(y, x) = static_cast<float>(std::normal_distribution<>(0, 1)(random));
            fine.at<float>(y, x) = static_cast<float>(std::normal_distribution<>(0, 1)(random));
        }
    cv::GaussianBlur(coarse, coarse, {0, 0}, 4);
    cv::GaussianBlur(fine, fine, {0, 0}, 1);
    cv::Mat out(size, CV_8UC1);
    const double slope = std::uniform_real_distribution<>(-0.3, 0.3)(random);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            out.at<uchar>(y, x) = cv::saturate_cast<uchar>(110 + 400 * coarse.at<float>(y, x) +
                                                           60 * fine.at<float>(y, x) + slope * (x - y));
    return out;
}

// Draws one bright blob of about `diameter` pixels centred at `centre`.
inline void drawBlob(cv::Mat& image, cv::Point2f centre, float diameter, std::mt19937& random)
{
    cv::Mat blob = cv::Mat::zeros(image.size(), CV_32F);
    const float rx = diameter * std::uniform_real_distribution<float>(0.32f, 0.4f)(random);
    const float ry = diameter * std::uniform_real_distribution<float>(0.32f, 0.4f)(random);
    // A rotated rectangle gives the ellipse's full axes (the other overload takes half axes).
    cv::ellipse(
        blob,
        cv::RotatedRect(centre, cv::Size2f(2 * rx, 2 * ry), std::uniform_real_distribution<float>(0, 180)(random)),
        cv::Scalar(1), -1, cv::LINE_AA);
    cv::GaussianBlur(blob, blob, {0, 0}, diameter * 0.08);
    const float brightness = std::uniform_real_distribution<float>(70, 120)(random);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<uchar>(y, x) = cv::saturate_cast<uchar>(image.at<uchar>(y, x) + brightness * blob.at<float>(y, x));
}

// A positive sample: a blob filling most of the window, a little off centre.
inline cv::Mat positive(cv::Size window, unsigned seed)
{
    std::mt19937 random(seed);
    cv::Mat image = background(window, seed * 7919u + 1);
    const float d = static_cast<float>(std::min(window.width, window.height));
    std::uniform_real_distribution<float> shift(-0.05f * d, 0.05f * d);
    drawBlob(image, {window.width / 2.0f + shift(random), window.height / 2.0f + shift(random)}, d, random);
    return image;
}

inline std::vector<cv::Mat> positives(cv::Size window, int count, unsigned seed)
{
    std::vector<cv::Mat> out;
    for (int i = 0; i < count; ++i)
        out.push_back(positive(window, seed + static_cast<unsigned>(i)));
    return out;
}

// Backgrounds without blobs, of sides between `smallest` and `largest`.
inline std::vector<cv::Mat> backgrounds(int count, int smallest, int largest, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> side(smallest, largest);
    std::vector<cv::Mat> out;
    for (int i = 0; i < count; ++i)
        out.push_back(background({side(random), side(random)}, seed * 31u + static_cast<unsigned>(i)));
    return out;
}

// A scene with blobs of the window's size up to twice it, at the returned places.
inline cv::Mat scene(cv::Size size, cv::Size window, int blobs, unsigned seed, std::vector<cv::Rect>& places)
{
    std::mt19937 random(seed);
    cv::Mat image = background(size, seed * 13u + 5);
    places.clear();
    std::uniform_real_distribution<float> scale(1.0f, 2.0f);
    for (int tries = 0; static_cast<int>(places.size()) < blobs && tries < 1000; ++tries) {
        const int side = static_cast<int>(std::min(window.width, window.height) * scale(random));
        cv::Rect r(std::uniform_int_distribution<int>(0, size.width - side)(random),
                   std::uniform_int_distribution<int>(0, size.height - side)(random), side, side);
        bool apart = true;
        for (const cv::Rect& p : places)
            apart = apart && (r & cv::Rect(p.x - side, p.y - side, p.width + 2 * side, p.height + 2 * side)).empty();
        if (!apart)
            continue;
        drawBlob(image, {r.x + side / 2.0f, r.y + side / 2.0f}, static_cast<float>(side), random);
        places.push_back(r);
    }
    return image;
}

// The share of windows the cascade accepts at its own size.
inline double acceptedShare(const HaarCascade& cascade, const std::vector<cv::Mat>& windows)
{
    int accepted = 0;
    for (const cv::Mat& w : windows) {
        const HaarIntegrals integrals = haarIntegrals(w, usesTiltedFeatures(cascade));
        accepted += evaluateWindow(scaleCascade(cascade, integrals, 1.0), integrals, {0, 0}) > 0;
    }
    return static_cast<double>(accepted) / windows.size();
}

}  // namespace tarkel::haardata
