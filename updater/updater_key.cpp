/*
 * Hands out the key compiled in through TAVRIN_UPDATER_PUBKEY, or an empty one when the build
 * leaves that undefined.
 */
#include "updater_key.hpp"

#ifndef TAVRIN_UPDATER_PUBKEY
#define TAVRIN_UPDATER_PUBKEY ""
#endif

namespace tavrin::updater {

std::string_view built_in_public_key() { return TAVRIN_UPDATER_PUBKEY; }

}  // namespace tavrin::updater
