#pragma once
// --skip-creation: runs that only want the first stage (the battle runs) take the template hero
// instead of going through character creation. Kept apart from HostOptions so that the option
// does not touch every file that logs.
namespace nn::host {

// Set by the last ParseHostOptions.
bool SkipCharacterCreation();

} // namespace nn::host
