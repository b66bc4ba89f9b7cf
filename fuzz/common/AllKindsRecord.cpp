#include "AllKindsRecord.h"

namespace {

const ClassRegistration registerFuzzNode(&FuzzNode::GetStaticClassDescriptor);
const ClassRegistration registerFuzzAllKinds(&FuzzAllKinds::GetStaticClassDescriptor);

} // namespace

void RegisterFuzzRecords()
{
    FuzzNode::GetStaticClassDescriptor();
    FuzzAllKinds::GetStaticClassDescriptor();
}
