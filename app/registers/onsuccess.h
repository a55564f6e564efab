#pragma once

// What a reply handler or a command shows in the status bar once it has
// succeeded: "OK!", or nothing (when a box of its own tells the outcome, or
// a later step does).
enum class OnSuccess { ShowOk, ShowNothing };
