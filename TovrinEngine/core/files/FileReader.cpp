#include "core/files/FileReader.h"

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
    Close();
    if (stream && !stream->IsValid()) {
        delete stream;
        stream = nullptr;
    }
    stream_ = stream;
}

void FileWriter::Close()
{
    delete stream_;
    stream_ = nullptr;
}
