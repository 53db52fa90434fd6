// A window's HTML snapshot written into the tests' picture folder (SnapshotFolder.h), for test
// binaries that link Slate.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "SnapshotFolder.h"
#include "Widgets/SWindow.h"

namespace TeskuSnapshots
{
	/** Writes <Name>.html (and the pictures it uses beside it) when the folder is named; true when nothing was asked or it was written. */
	inline bool SaveWindow(const TSharedRef<SWindow>& Window, const FString& Name)
	{
		const FString Path = PathFor(Name + TEXT(".html"));
		return Path.IsEmpty() || FWidgetSnapshot::SaveHtml(Window, Path);
	}
}
