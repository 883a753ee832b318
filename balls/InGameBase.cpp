#include "balls/InGameBase.h"

#include "core/SoundManager.h"

namespace mv {

pf::SLGroupPtr InGameBase::shadowGroup;
pf::SLGroupPtr InGameBase::dazzlingGroup;

void InGameBase::playChainSound(const std::string& id) { SoundManager::playSound(id); }

void InGameBase::stopChainSound(const std::string& id) { SoundManager::stopSound(id); }

}  // namespace mv
