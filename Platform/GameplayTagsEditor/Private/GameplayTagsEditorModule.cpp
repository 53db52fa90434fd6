/*
 * Adds a tag to the project by editing the config file of its source and then rebuilding the tag
 * tree. A request passes through validation, a lookup of what the manager already knows, and one
 * of three list classes that decides which section gets the row. UpdateFile does the load, change
 * and save around a temporary object, and the final answer comes from asking the refreshed manager
 * for the tag.
 */
#include "GameplayTagsEditorModule.h"

#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogGameplayTagsEditor, Log, All);

namespace
{
	template <typename TRow>
	void InsertSorted(TArray<TRow>& Rows, TRow Row)
	{
		Rows.Add(MoveTemp(Row));
		// The whole array is sorted again, not only the new row placed, so rows that were out of
		// order in the file are written back in order too.
		Rows.Sort([](const TRow& A, const TRow& B) { return A.Tag.ToString().Compare(B.Tag.ToString(), ESearchCase::IgnoreCase) < 0; });
	}

	/** Loads the list object of the file, lets Change add to it and writes the file back. */
	template <class TList>
	bool UpdateFile(const FString& Filename, TFunctionRef<void(TList&)> Change)
	{
		// Flushing with true makes the cache read the file again, so the load starts from what is
		// on disk and rows edited elsewhere are kept.
		GConfig->Flush(true, Filename);
		TList* List = NewObject<TList>(GetTransientPackage());
		List->LoadConfig(nullptr, *Filename);
		Change(*List);
		List->SaveConfig(CPF_Config, *Filename);
		GConfig->Flush(true, Filename);
		// Shows only that the file exists; the caller also requests the tag to learn whether the
		// row took effect.
		const bool bWritten = IFileManager::Get().FileExists(*Filename);
		List->MarkAsGarbage();
		return bWritten;
	}

	class FGameplayTagsEditorModule final : public IGameplayTagsEditorModule
	{
	public:
		bool AddNewGameplayTagToINI(const FString& NewTag, const FString& Comment, FName TagSourceName, bool bIsRestrictedTag,
			bool bAllowNonRestrictedChildren) override
		{
			UGameplayTagsManager& Manager = UGameplayTagsManager::Get();
			FText Error;
			if (!Manager.IsValidGameplayTagString(NewTag, &Error))
			{
				UE_LOG(LogGameplayTagsEditor, Warning, TEXT("Cannot add the gameplay tag '%s': %s"), *NewTag, *Error.ToString());
				return false;
			}
			FString OldComment;
			FName OldSource;
			bool bExplicit = false;
			bool bRestricted = false;
			bool bAllowChildren = true;
			// A tag known only as the parent of another, as A is for A.B, is not explicit and
			// still gets its own row.
			if (Manager.GetTagEditorData(FName(*NewTag), OldComment, OldSource, bExplicit, bRestricted, bAllowChildren) && bExplicit) { return true; }

			const FName Source = TagSourceName.IsNone() ? UGameplayTagsManager::DefaultSourceName : TagSourceName;
			const FString Filename = UGameplayTagsManager::GetTagSourceFilename(Source);
			bool bWritten = false;
			// Tested before the source name, so a restricted tag goes to the restricted list even
			// when the source is the default one.
			if (bIsRestrictedTag)
			{
				bWritten = UpdateFile<URestrictedGameplayTagsList>(Filename, [&](URestrictedGameplayTagsList& List) {
					FRestrictedGameplayTagTableRow Row;
					Row.Tag = FName(*NewTag);
					Row.DevComment = Comment;
					Row.bAllowNonRestrictedChildren = bAllowNonRestrictedChildren;
					InsertSorted(List.RestrictedGameplayTagList, Row);
				});
			}
			else if (Source == UGameplayTagsManager::DefaultSourceName)
			{
				bWritten = UpdateFile<UGameplayTagsSettings>(Filename,
					[&](UGameplayTagsSettings& Settings) { InsertSorted(Settings.GameplayTagList, FGameplayTagTableRow(FName(*NewTag), Comment)); });
			}
			else
			{
				bWritten = UpdateFile<UGameplayTagsList>(Filename,
					[&](UGameplayTagsList& List) { InsertSorted(List.GameplayTagList, FGameplayTagTableRow(FName(*NewTag), Comment)); });
			}
			// Must come before the request below, which would otherwise search the tree built
			// without the new row.
			Manager.EditorRefreshGameplayTagTree();
			const bool bAdded = bWritten && Manager.RequestGameplayTag(FName(*NewTag), false).IsValid();
			if (!bAdded) { UE_LOG(LogGameplayTagsEditor, Warning, TEXT("Cannot add the gameplay tag '%s' to %s"), *NewTag, *Filename); }
			return bAdded;
		}
	};
}

IMPLEMENT_MODULE(FGameplayTagsEditorModule, GameplayTagsEditor)

IGameplayTagsEditorModule& IGameplayTagsEditorModule::Get()
{
	return FModuleManager::LoadModuleChecked<IGameplayTagsEditorModule>(TEXT("GameplayTagsEditor"));
}

bool IGameplayTagsEditorModule::IsAvailable()
{
	return FModuleManager::Get().IsModuleLoaded(TEXT("GameplayTagsEditor"));
}
