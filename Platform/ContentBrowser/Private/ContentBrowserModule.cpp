/*
 * One process-wide object holds the selected assets, the selected folders and a log of sync
 * requests. The module's Get() hands it out as the browser interface, while the testing functions
 * reach the same object directly to set the selection or to read and clear the log. Each access to
 * the three arrays takes the one lock, so callers on different threads see whole arrays.
 */
#include "ContentBrowserModule.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "ContentBrowserMenuContexts.h"
#include "UObject/Class.h"
#include "Testing/ContentBrowserTesting.h"

namespace Tesku::Private::ContentBrowser
{
	class FContentBrowserSingleton final : public IContentBrowserSingleton
	{
	public:
		void GetSelectedAssets(TArray<FAssetData>& SelectedAssets) override
		{
			FScopeLock Guard(&Lock);
			// Assignment replaces whatever the caller's array held; nothing is appended.
			SelectedAssets = Assets;
		}

		void GetSelectedFolders(TArray<FString>& SelectedFolders) override
		{
			FScopeLock Guard(&Lock);
			SelectedFolders = Folders;
		}

		void SyncBrowserToAssets(const TArray<FAssetData>& AssetDataList, bool bAllowLockedBrowsers, bool bFocusContentBrowser) override
		{
			FScopeLock Guard(&Lock);
			// The log entry and the new selection are written under one lock, so no reader sees a
			// sync whose assets are not yet selected. Folders are cleared as well, since the
			// synced assets become the whole selection.
			Syncs.Add({AssetDataList, bAllowLockedBrowsers, bFocusContentBrowser});
			Assets = AssetDataList;
			Folders.Reset();
		}

		FCriticalSection Lock;
		TArray<FAssetData> Assets;
		TArray<FString> Folders;
		TArray<UE::Testing::FContentBrowserSync> Syncs;
	};

	FContentBrowserSingleton& Singleton()
	{
		// Created on first use and never deleted, so references to it stay usable during static
		// destruction.
		static FContentBrowserSingleton* Instance = new FContentBrowserSingleton();
		return *Instance;
	}

	class FContentBrowserModuleImpl final : public FContentBrowserModule
	{
	};
}

IMPLEMENT_CLASS(UContentBrowserAssetContextMenuContext)

IContentBrowserSingleton& FContentBrowserModule::Get() const
{
	return Tesku::Private::ContentBrowser::Singleton();
}

void UE::Testing::SetContentBrowserSelection(const TArray<FAssetData>& Assets)
{
	auto& State = Tesku::Private::ContentBrowser::Singleton();
	FScopeLock Guard(&State.Lock);
	State.Assets = Assets;
	State.Folders.Reset();
}

// Leaves the selected assets alone, whereas SetContentBrowserSelection clears the folders. To have
// both selected, set the assets first and the folders second.
void UE::Testing::SetContentBrowserSelectedFolders(const TArray<FString>& Folders)
{
	auto& State = Tesku::Private::ContentBrowser::Singleton();
	FScopeLock Guard(&State.Lock);
	State.Folders = Folders;
}

TArray<UE::Testing::FContentBrowserSync> UE::Testing::ContentBrowserSyncs()
{
	auto& State = Tesku::Private::ContentBrowser::Singleton();
	FScopeLock Guard(&State.Lock);
	// The copy is made before the guard releases the lock, so later syncs do not alter the
	// caller's array.
	return State.Syncs;
}

void UE::Testing::ResetContentBrowserSyncs()
{
	auto& State = Tesku::Private::ContentBrowser::Singleton();
	FScopeLock Guard(&State.Lock);
	State.Syncs.Reset();
}

IMPLEMENT_MODULE(Tesku::Private::ContentBrowser::FContentBrowserModuleImpl, ContentBrowser)
