/*
 * Writes a file by letting the caller fill a temporary in the target's own folder and then moving
 * that temporary over the target. Text takes the same route after being encoded as UTF-8. A
 * failure before or during the move deletes the temporary and answers false. Tests can set a hook
 * that is called once the temporary has its bytes and again after the move.
 */
#include "Misc/AtomicFile.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"
#include "Testing/PackageTesting.h"

namespace
{
	TFunction<void(UE::Testing::EAtomicWriteStage)> GAtomicWriteHook;
}

void UE::Testing::SetAtomicWriteHook(TFunction<void(EAtomicWriteStage Stage)> Hook)
{
	GAtomicWriteHook = MoveTemp(Hook);
}

namespace UE::CoreUObject::Private
{
	bool WriteFileAtomically(const FString& Filename, TFunctionRef<bool(FArchive& Ar)> Write)
	{
		const FString Folder = FPaths::GetPath(Filename);
		if (!Folder.IsEmpty() && !IFileManager::Get().MakeDirectory(*Folder, true)) { return false; }
		// The new GUID keeps two writers of one file from sharing a temporary: /A/B.txt goes
		// through /A/.B-<guid>.tmp.
		const FString Temp = Folder / FString::Printf(TEXT(".%s-%s.tmp"), *FPaths::GetBaseFilename(Filename), *FGuid::NewGuid().ToString());
		bool bWritten = false;
		{
			TUniquePtr<FArchive> Writer(IFileManager::Get().CreateFileWriter(*Temp, FILEWRITE_Silent));
			if (Writer)
			{
				bWritten = Write(*Writer) && !Writer->IsError();
				if (bWritten && GAtomicWriteHook) { GAtomicWriteHook(UE::Testing::EAtomicWriteStage::TemporaryWritten); }
				// Close stands left of the && so that it runs even after a failed Write, and so
				// that an error met only on closing still stops the move.
				bWritten = Writer->Close() && bWritten;
			}
		}
		if (!bWritten || !IFileManager::Get().Move(*Filename, *Temp, true, true, false, true))
		{
			IFileManager::Get().Delete(*Temp, false, true, true);
			return false;
		}
		if (GAtomicWriteHook) { GAtomicWriteHook(UE::Testing::EAtomicWriteStage::Replaced); }
		// The replacement itself is on disk only once the folder is. The game thread does not wait for
		// that: the rename is already atomic, and the flush can wait on every other write of the disk.
		if (IsInGameThread()) { FPlatformFileManager::Get().FlushDirectoryInBackground(*Folder); }
		else { FPlatformFileManager::Get().GetPlatformFile().FlushDirectory(*Folder); }
		return true;
	}

	bool WriteTextFileAtomically(const FString& Filename, const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text);
		return WriteFileAtomically(Filename, [&Utf8](FArchive& Ar) {
			// Empty text writes no bytes but still succeeds, so the target becomes an empty file.
			if (Utf8.Length() > 0) { Ar.Serialize(const_cast<ANSICHAR*>(Utf8.Get()), Utf8.Length()); }
			return true;
		});
	}
}
