#include "balls/InGameBase.h"

#include "app/SoundManager.h"

namespace mv {

std::unique_ptr<pf::Store> InGameBase::so;
pf::SLGroupPtr InGameBase::shadowGroup;
pf::SLGroupPtr InGameBase::dazzlingGroup;

void InGameBase::playChainSound(const std::string& id) { SoundManager::playSound(id); }

void InGameBase::stopChainSound(const std::string& id) { SoundManager::stopSound(id); }

}  // namespace mv
