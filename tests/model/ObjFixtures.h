#pragma once

// OBJ models with their MTL libraries, as text, for the reader's tests and
// for the archive and peer comparisons: each fixture is a set of files and
// the model among them.

#include <string>
#include <utility>
#include <vector>

struct ObjFixture {
    std::string name;
    std::string model; // the model's file name among files
    std::vector<std::pair<std::string, std::string>> files;
};

const std::vector<ObjFixture>& objFixtures();
