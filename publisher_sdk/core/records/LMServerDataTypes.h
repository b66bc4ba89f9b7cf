#pragma once
// The data-type table of the server records: id, envelope name, record
// class and how to make an empty record of it (LMAbstractServerData.h
// lists the rows). Any thread (the table is constant).

#include <memory>
#include <vector>

class LMAbstractServerData;

namespace LMServerDataTypes {

struct Row {
    int id;
    const char* name;
    const char* className;
    std::shared_ptr<LMAbstractServerData> (*create)();
};

const std::vector<Row>& Table();
// Null for an id not in the table.
const Row* Find(int id);

}  // namespace LMServerDataTypes
