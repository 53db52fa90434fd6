/*
 * Holds the static half of the Create page: tables that tie control ids to commands, and helpers
 * other panels can call without a page instance. RunAction looks a control up in the action table
 * and runs its command through the command registry, while SettingParams turns a settings
 * control's new value into parameters. ReusePrompt and UseAsRetextureReference write shared state
 * first, announce the change next, and bring the tab forward last. Whether the page's two sections
 * are open lives in the project user state, with a fixed answer when there is none.
 */
#include "UI/Create/STeskuCreate.h"

#include "Api/TeskuTextureApi.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuProjectUserState.h"
#include "Texture/TeskuTextureState.h"
#include "TeskuError.h"
#include "TeskuLog.h"
#include "UI/Create/STeskuCreateParams.h"

namespace Tesku::Private::CreatePage
{
	const TCHAR* const SetSettings = TEXT("set_settings");

	/** The setting row each settings control writes. */
	const TCHAR* SettingKeyOf(const FString& ControlId)
	{
		struct FEntry
		{
			const TCHAR* Control;
			const TCHAR* Key;
		};
		static const FEntry Entries[] = {
			{TEXT("Create.Model"), TEXT("generate_model")},
			{TEXT("Create.Polygons"), TEXT("generate_polygon_count")},
			{TEXT("Create.Texture"), TEXT("generate_texture")},
			{TEXT("Create.WaitForMint"), TEXT("generate_wait_for_mint")},
		};
		for (const FEntry& Entry : Entries)
		{
			if (ControlId.Equals(Entry.Control, ESearchCase::CaseSensitive)) { return Entry.Key; }
		}
		// Null means the control writes no setting; SettingParams passes that on as null
		// parameters.
		return nullptr;
	}
}

const FTeskuUiActions& STeskuCreate::UiActions()
{
	using namespace Tesku::Private::CreatePage;
	// Built once, on the first call. Several ids share a command (four use set_settings), so a
	// command name alone does not identify its control.
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("Create.RefreshProjects"), TEXT("list_studio_projects")},
		{TEXT("Create.SaveTo"), TEXT("set_save_project")},
		{TEXT("Create.CreateProject"), TEXT("create_studio_project")},
		{TEXT("Create.GenerateImage"), TEXT("generate_image")},
		{TEXT("Create.Candidate"), TEXT("choose_image")},
		{TEXT("Create.ImagePrices"), TEXT("refresh_pricing")},
		{TEXT("Create.AddToQueue"), TEXT("create_3d_asset")},
		{TEXT("Create.UploadImage"), TEXT("upload_image")},
		{TEXT("Create.ClearImage"), TEXT("clear_image")},
		{TEXT("Create.Model"), SetSettings},
		{TEXT("Create.Polygons"), SetSettings},
		{TEXT("Create.Texture"), SetSettings},
		{TEXT("Create.WaitForMint"), SetSettings},
		{TEXT("Create.Create3dAsset"), TEXT("create_3d_asset")},
		{TEXT("Create.CheckMint"), TEXT("check_mint_watch")},
		{TEXT("Create.Cancel"), TEXT("cancel_job")},
		{TEXT("Create.Prices"), TEXT("refresh_pricing")},
		{TEXT("Create.RetryThumbnail"), TEXT("load_thumbnails")},
	});
	return Actions;
}

const TArray<FString>& STeskuCreate::UiInputs()
{
	// None of these ids is a key in UiActions, so RunAction answers each of them with an
	// "unknown_command" failure.
	static const TArray<FString> Inputs = {TEXT("Create.NewProject"), TEXT("Create.NewProjectName"), TEXT("Create.Prompt"), TEXT("Create.Count"),
		TEXT("Create.Condition"), TEXT("Create.ConditionBrowse"), TEXT("Create.ImageBalance.TopUp"), TEXT("Create.Balance.TopUp"),
		TEXT("Create.RecentPrompts"), TEXT("Create.Style"), TEXT("Create.MoreLike"), TEXT("Create.AsReference"), TEXT("Create.Image.MoreLike"),
		TEXT("Create.Image.AsReference"), TEXT("Create.Image.UsePrompt"), TEXT("Create.ImageSection"), TEXT("Create.MintSection")};
	return Inputs;
}

TSharedPtr<FJsonObject> STeskuCreate::SettingParams(const FString& ControlId, const TSharedPtr<FJsonValue>& Value)
{
	using namespace Tesku::Private::CreatePage;
	const TCHAR* Key = SettingKeyOf(ControlId);
	// Check the result for null before handing it to RunAction, which would replace it with an
	// empty object and still run the command.
	if (!Key || !Value.IsValid()) { return nullptr; }
	return TeskuCreate::SettingsParams(Key, Value);
}

FTeskuEnvelope STeskuCreate::RunAction(const FString& ControlId, const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::CreatePage;
	const FString* Command = UiActions().Find(ControlId);
	// Both branches give an envelope, so an unknown id, which never reaches the registry, is
	// logged and returned just like a command that failed.
	const FTeskuEnvelope Envelope = Command
		? FTeskuCommandRegistry::Get().Execute(FName(**Command), Params.IsValid() ? Params : MakeShared<FJsonObject>(), ETeskuScope::Local, TeskuCreate::PressTimeoutSeconds)
		: FTeskuEnvelope::Failure(FTeskuError::Service(FString::Printf(TEXT("No Create control %s."), *ControlId), TEXT("unknown_command")));
	if (!Envelope.Ok())
	{
		UE_LOG(LogTesku, Warning, TEXT("%s: %s"), *ControlId, *Envelope.ToString(false));
	}
	return Envelope;
}

TFunction<FString()> STeskuCreate::ImagePickerOverride;

STeskuCreate::FOnReusePrompt& STeskuCreate::OnReusePrompt()
{
	// One event shared by all callers and created on first use, so a broadcast with no page open
	// simply reaches nobody.
	static FOnReusePrompt Event;
	return Event;
}

void STeskuCreate::ReusePrompt(const FString& Prompt, int32 Count)
{
	// Stored before the broadcast, so the prompt is kept even when no page is listening.
	FTeskuGenerateService::Get().SetPrompt(Prompt, true);
	// An out-of-range count is pulled in, not refused: 0 is sent as 1 and 9 as 4.
	OnReusePrompt().Broadcast(Prompt, FMath::Clamp(Count, 1, 4));
	ShowTab(TEXT("Create"));
}

void STeskuCreate::ShowTab(const FString& TabName)
{
	FTeskuCommandRegistry::Get().Execute(FName(TEXT("open_tesku_tab")), TeskuCreate::OneFieldParams(TEXT("tab"), TabName), ETeskuScope::Local, TeskuCreate::PressTimeoutSeconds);
}

void STeskuCreate::UseAsRetextureReference(const FString& ImagePath, const FString& Label)
{
	FTeskuTextureState& Texture = FTeskuTextureState::Get();
	Texture.Retexture.ReferencePath = ImagePath;
	if (!Label.IsEmpty()) { Texture.Retexture.ReferenceLabel = FTeskuTextureApi::CleanReferenceLabel(Label); }
	// The fields above are plain writes that tell nobody, so this must come after both of them for
	// listeners to see the new path and label together.
	Texture.OnChanged.Broadcast();
	ShowTab(TEXT("Retexture"));
}

bool STeskuCreate::IsSectionOpen(bool bImageSection)
{
	const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	if (!UserState) { return bImageSection; }
	// SetSectionOpen picks between the same two flags by the same argument; keep both choices in
	// step.
	return bImageSection ? UserState->bCreateImageOpen : UserState->bCreateMintOpen;
}

void STeskuCreate::SetSectionOpen(bool bImageSection, bool bOpen)
{
	UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	if (!UserState) { return; }
	(bImageSection ? UserState->bCreateImageOpen : UserState->bCreateMintOpen) = bOpen;
	UserState->Save();
}
