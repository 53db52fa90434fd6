#include "Misc/AtomicFile.h"

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"

namespace UE::CoreUObject::Private
{
	bool WriteTextFileAtomically(const FString& Filename, const FString& Text)
	{
		const FString Folder = FPaths::GetPath(Filename);
		if (!Folder.IsEmpty() && !IFileManager::Get().MakeDirectory(*Folder, true)) { return false; }
		const FString Temp = Folder / FString::Printf(TEXT(".%s-%s.tmp"), *FPaths::GetBaseFilename(Filename), *FGuid::NewGuid().ToString());
		if (!FFileHelper::SaveStringToFile(Text, *Temp, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM))
		{
			IFileManager::Get().Delete(*Temp, false, true, true);
			return false;
		}
		if (!IFileManager::Get().Move(*Filename, *Temp, true, true, false, true))
		{
			IFileManager::Get().Delete(*Temp, false, true, true);
			return false;
		}
		// The replacement itself is on disk only once the folder is.
		FPlatformFileManager::Get().GetPlatformFile().FlushDirectory(*Folder);
		return true;
	}
}
