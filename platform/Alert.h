// The alert dialog drawn over everything (see showAlert in App.h), and how
// input reaches it while it is up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf {

// Opens the dialog; done(i) runs once with the chosen index (-1: dismissed).
void openAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               std::function<void(int)> done);
bool alertShowing();
// The highlighted button while the dialog is up (-1 otherwise).
int alertHighlight();

// Input while the dialog is up; all of it stops at the dialog.
void alertKey(int keyCode);
void alertPointer(double x, double y, bool press, bool release);

}  // namespace pf
