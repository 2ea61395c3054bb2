#pragma once
// The program's six windows, each built afresh from its description, outside
// any application object.

#include <memory>
#include <vector>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"

inline std::vector<std::unique_ptr<TForm>> AllSixWindows() {
    std::vector<std::unique_ptr<TForm>> forms;
    forms.push_back(std::make_unique<TForm1>());
    forms.push_back(std::make_unique<TForm2>());
    forms.push_back(std::make_unique<TForm3>());
    forms.push_back(std::make_unique<TForm4>());
    forms.push_back(std::make_unique<TForm5>());
    forms.push_back(std::make_unique<TForm6>());
    return forms;
}
