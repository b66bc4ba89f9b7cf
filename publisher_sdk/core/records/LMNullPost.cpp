/*
 * Marks a record as a null post and stores its URL.
 */
#include "LMNullPost.h"

LMNullPost::LMNullPost(std::string url)
{
    SetDataType(DATATYPE_NULLPOST);
    SetUrl(std::move(url));
}
