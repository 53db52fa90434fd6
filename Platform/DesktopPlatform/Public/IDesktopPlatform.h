// IDesktopPlatform: the operating system's file and folder dialogs. No dialog opens here: each
// request is recorded and answered with what a test scripted, or as cancelled.
#pragma once

#include "CoreMinimal.h"

namespace EFileDialogFlags
{
	enum Type : uint32
	{
		None = 0x00,
		/** More than one file can be chosen. */
		Multiple = 0x01,
	};
}

class DESKTOPPLATFORM_API IDesktopPlatform
{
public:
	virtual ~IDesktopPlatform() = default;

	/** True with the chosen files (absolute paths); false when the user cancelled. */
	virtual bool OpenFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
		const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames) = 0;
	virtual bool SaveFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
		const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames) = 0;
	virtual bool OpenDirectoryDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, FString& OutFolderName) = 0;
};
