/*
 * Manages the streams owned by the read and write handles: a new stream replaces the old one, and
 * SetStream deletes an invalid one at once, leaving the handle closed.
 */
#include "core/files/FileReader.h"

#include "core/files/FileSystem.h"

void FileReader::SetStream(InputStream* stream)
{
    Close();
    if (stream && !stream->IsValid()) {
        delete stream;
        stream = nullptr;
    }
    stream_ = stream;
}

void FileReader::Close()
{
    delete stream_;
    stream_ = nullptr;
}

void FileWriter::SetStream(OutputStream* stream)
{
    // This commits the stream held so far, so its file is replaced before the new stream takes
    // over.
    Close();
    if (stream && !stream->IsValid()) {
        delete stream;
        stream = nullptr;
    }
    stream_ = stream;
}

bool FileReader::Open(const char* name, const char* extension, const char* directory, uint32_t flags)
{
    Close();
    stream_ = FileSystem::OpenInputStream(name, extension, directory, flags);
    return stream_ != nullptr;
}

bool FileWriter::Open(const char* name, const char* extension, const char* directory, uint32_t flags)
{
    Close();
    stream_ = FileSystem::OpenOutputStream(name, extension, directory, flags);
    return stream_ != nullptr;
}

bool FileWriter::Close()
{
    if (!stream_)
        return false;
    const bool committed = stream_->Commit();
    delete stream_;
    stream_ = nullptr;
    return committed;
}

void FileWriter::Discard()
{
    if (!stream_)
        return;
    // Must come before the delete, since destroying a FileOutputStream that is still open commits
    // it.
    stream_->Discard();
    delete stream_;
    stream_ = nullptr;
}
