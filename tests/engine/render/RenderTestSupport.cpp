#include "RenderTestSupport.h"

LogCapture::LogCapture()
{
    gConsole.Close();
    ConsoleOutput output;
    output.stream = nullptr;
    output.capture = &LogCapture::Capture;
    output.captureContext = this;
    output.minimumSeverity = SEVERITY_DEBUG;
    gConsole.Start(output);
}

LogCapture::~LogCapture()
{
    gConsole.Close();
}

void LogCapture::Capture(void* self, int, int, const char* text)
{
    LogCapture* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> guard(capture->lock_);
    capture->lines_.push_back(text);
}

std::vector<std::string> LogCapture::Lines()
{
    gConsole.Flush();
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

bool LogCapture::Contains(const std::string& fragment)
{
    for (const std::string& line : Lines())
        if (line.find(fragment) != std::string::npos)
            return true;
    return false;
}

StartedRenderer::StartedRenderer(int width, int height, uint32_t osMajor)
{
    view_.reset(CreateHeadlessGLView(width, height));
    if (!view_->Initialize()) {
        failure_ = std::string("no headless GL ES 2 context: ") + view_->GetLastError();
        return;
    }
    renderer_ = std::make_unique<TovrinRenderer>();
    renderer_->SetView(view_.get());
    renderer_->SetInitialScreenSize(width, height, osMajor, 0);
    if (!renderer_->Start(0, 1))
        failure_ = std::string("GL initialisation failed: ") + view_->GetLastError();
}

StartedRenderer::~StartedRenderer()
{
    if (renderer_) {
        renderer_->ReleaseDeviceResources();
        renderer_->Close();
        renderer_.reset();
    }
}
