/*
 * Default chain sounds, passed by id straight to SoundManager; overrides can intercept them.
 */
#include "balls/InGameBase.h"

#include "core/SoundManager.h"

namespace mv {

void InGameBase::playChainSound(const std::string& id) { SoundManager::playSound(id); }

void InGameBase::stopChainSound(const std::string& id) { SoundManager::stopSound(id); }

}  // namespace mv
