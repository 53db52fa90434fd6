#include "ContentBrowserModule.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Testing/ContentBrowserTesting.h"

namespace Tesku::Private::ContentBrowser
{
	class FContentBrowserSingleton final : public IContentBrowserSingleton
	{
	public:
		void GetSelectedAssets(TArray<FAssetData>& SelectedAssets) override
		{
			FScopeLock Guard(&Lock);
			SelectedAssets = Assets;
		}

		void GetSelectedFolders(TArray<FString>& SelectedFolders) override
		{
			FScopeLock Guard(&Lock);
			SelectedFolders = Folders;
		}

		FCriticalSection Lock;
		TArray<FAssetData> Assets;
		TArray<FString> Folders;
	};

	FContentBrowserSingleton& Singleton()
	{
		static FContentBrowserSingleton* Instance = new FContentBrowserSingleton();
		return *Instance;
	}

	class FContentBrowserModuleImpl final : public FContentBrowserModule
	{
	};
}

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

void UE::Testing::SetContentBrowserSelectedFolders(const TArray<FString>& Folders)
{
	auto& State = Tesku::Private::ContentBrowser::Singleton();
	FScopeLock Guard(&State.Lock);
	State.Folders = Folders;
}

IMPLEMENT_MODULE(Tesku::Private::ContentBrowser::FContentBrowserModuleImpl, ContentBrowser)
