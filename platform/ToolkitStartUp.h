#pragma once

// PrepareToolkitStartUp() is called from the application object's
// constructor, before the toolkit opens the display; ToolkitStarted() once
// it has (first thing in OnInit), so programs started later see the
// environment as it was.
void PrepareToolkitStartUp();
void ToolkitStarted();
