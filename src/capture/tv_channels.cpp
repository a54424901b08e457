#include "capture/tv_channels.h"

#include <cstddef>

namespace tarkel {

namespace {

// A run of channels spaced evenly from the first one's carrier.
struct Band {
    int first, last;
    int baseKHz, spacingKHz;
};

// North and South America (M and N systems), 6 MHz channels.
const Band kAmericaBroadcast[] = {
    {2, 4, 55250, 6000}, {5, 6, 77250, 6000}, {7, 13, 175250, 6000}, {14, 69, 471250, 6000}};
// Cable: the VHF channels as on air, the mid band from 14, the super and hyper band from 23 on,
// 95 to 99 in the FM gap and 100 up above channel 94.
const Band kAmericaCable[] = {{1, 1, 73250, 6000},   {2, 4, 55250, 6000},     {5, 6, 77250, 6000},
                              {7, 13, 175250, 6000}, {14, 22, 121250, 6000},  {23, 94, 217250, 6000},
                              {95, 99, 91250, 6000}, {100, 125, 649250, 6000}};
const Band kJapanBroadcast[] = {
    {1, 3, 91250, 6000}, {4, 7, 171250, 6000}, {8, 12, 193250, 6000}, {13, 62, 471250, 6000}};
// Band I and III with 7 MHz channels, UHF with 8 MHz; 13 to 20 are not allocated.
const Band kEuropeBroadcast[] = {{2, 4, 48250, 7000}, {5, 12, 175250, 7000}, {21, 69, 471250, 8000}};

template <std::size_t N>
int frequencyIn(const Band (&bands)[N], int channel)
{
    for (const Band& band : bands)
        if (channel >= band.first && channel <= band.last)
            return band.baseKHz + (channel - band.first) * band.spacingKHz;
    return 0;
}

}  // namespace

ChannelPlan channelPlanFor(int standardPosition, bool cable)
{
    switch (standardPosition) {
    case 0:   // NTSC (USA)
    case 2:   // NTSC 4.43
    case 3:   // the unnamed position
    case 9:   // PAL M (Brazil)
    case 10:  // PAL N (Argentina)
    case 11:  // PAL 60
    case 20:  // PAL N combination
        return cable ? ChannelPlan::AmericaCable : ChannelPlan::AmericaBroadcast;
    case 1: return ChannelPlan::JapanBroadcast;
    default: return ChannelPlan::EuropeBroadcast;
    }
}

int firstChannel(ChannelPlan plan)
{
    switch (plan) {
    case ChannelPlan::AmericaBroadcast: return 2;
    case ChannelPlan::AmericaCable: return 1;
    case ChannelPlan::JapanBroadcast: return 1;
    case ChannelPlan::EuropeBroadcast: return 2;
    }
    return 0;
}

int lastChannel(ChannelPlan plan)
{
    switch (plan) {
    case ChannelPlan::AmericaBroadcast: return 69;
    case ChannelPlan::AmericaCable: return 125;
    case ChannelPlan::JapanBroadcast: return 62;
    case ChannelPlan::EuropeBroadcast: return 69;
    }
    return 0;
}

int channelFrequencyKHz(ChannelPlan plan, int channel)
{
    switch (plan) {
    case ChannelPlan::AmericaBroadcast: return frequencyIn(kAmericaBroadcast, channel);
    case ChannelPlan::AmericaCable: return frequencyIn(kAmericaCable, channel);
    case ChannelPlan::JapanBroadcast: return frequencyIn(kJapanBroadcast, channel);
    case ChannelPlan::EuropeBroadcast: return frequencyIn(kEuropeBroadcast, channel);
    }
    return 0;
}

}  // namespace tarkel
