#pragma once
// The guard of the main loop's frame steps.
#include <exception>
#include <string>

#include "core/Errors.h"

// A step of the frame: a fault escaping it is fatal ("mhl") with the step's
// name and the fault's own text, so it says where it happened; a shut-down
// request passes through.
template <class F>
void GuardedStep(const std::string& step, F&& body)
{
    try {
        body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception& e) {
        ReportError(step + " AV: " + e.what(), "mhl");
    } catch (...) {
        ReportError(step + " AV", "mhl");
    }
}
