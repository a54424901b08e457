// TV channel numbers to picture-carrier frequencies, computed from the band allocations of
// each region rather than listed.
#pragma once

namespace tarkel {

enum class ChannelPlan { AmericaBroadcast, AmericaCable, JapanBroadcast, EuropeBroadcast };

// The plan for a position of the TV standard list, on an antenna or a cable.
ChannelPlan channelPlanFor(int standardPosition, bool cable);

int firstChannel(ChannelPlan plan);
int lastChannel(ChannelPlan plan);

// The picture carrier of the channel in kHz; 0 where the plan has no such channel.
int channelFrequencyKHz(ChannelPlan plan, int channel);

}  // namespace tarkel
