/*
 * Keeps a list, in memory only, of files under the project's Saved/Tesku/Renders folder, in the
 * order they were added. Add and Contains bring paths to one spelling before comparing, while Find
 * goes by file name alone. One lock guards the list, and All returns a copy.
 */
#include "Services/TeskuSessionRenders.h"

#include "HAL/CriticalSection.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"

namespace
{
	FCriticalSection& RendersLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	TArray<FString>& Renders()
	{
		static TArray<FString> List;
		return List;
	}

	/** Absolute, forward slashes, "." and ".." collapsed: one spelling per file. */
	FString NormalForm(const FString& Path)
	{
		FString Full = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeFilename(Full);
		FPaths::CollapseRelativeDirectories(Full);
		return Full;
	}
}

FString FTeskuSessionRenders::Dir()
{
	return NormalForm(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("Renders")));
}

void FTeskuSessionRenders::Add(const FString& Path)
{
	const FString Normal = NormalForm(Path);
	// Paths outside the folder are dropped silently.
	if (!FPaths::IsUnderDirectory(Normal, Dir()))
	{
		return;
	}
	FScopeLock Lock(&RendersLock());
	// Removing an earlier entry first moves a path added again to the end, as the newest.
	Renders().RemoveAll([&Normal](const FString& Entry) { return Entry == Normal; });
	Renders().Add(Normal);
}

TArray<FString> FTeskuSessionRenders::All()
{
	FScopeLock Lock(&RendersLock());
	return Renders();
}

bool FTeskuSessionRenders::Contains(const FString& Path)
{
	const FString Normal = NormalForm(Path);
	FScopeLock Lock(&RendersLock());
	return Renders().Contains(Normal);
}

FString FTeskuSessionRenders::Find(const FString& Name)
{
	if (Name.IsEmpty())
	{
		return FString();
	}
	FScopeLock Lock(&RendersLock());
	// Searched from the end, so the latest of several matches wins.
	for (int32 Index = Renders().Num() - 1; Index >= 0; --Index)
	{
		const FString& Entry = Renders()[Index];
		if (FPaths::GetCleanFilename(Entry) == Name || FPaths::GetBaseFilename(Entry) == Name)
		{
			return Entry;
		}
	}
	return FString();
}

void FTeskuSessionRenders::Reset()
{
	FScopeLock Lock(&RendersLock());
	Renders().Reset();
}
