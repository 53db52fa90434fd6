// The save-to project and the settings tools, over the generate service and the settings table.
#include "Generate/TeskuGenerateTools.h"

#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSettingsTable.h"
#include "Dom/JsonObject.h"
#include "Services/TeskuGenerateService.h"

FTeskuCommandResult TeskuGenerate::SaveToState(const TSharedPtr<FJsonObject>& Params)
{
	return MakeValue(FTeskuGenerateService::Get().SaveToStateJson());
}

FTeskuCommandResult TeskuGenerate::ListStudioProjects(const TSharedPtr<FJsonObject>& Params)
{
	// The reply is built from what RefreshProjects returns, by the same JobStartReply that
	// CreateStudioProject uses; no project list is put together here.
	return FTeskuCoreCommands::JobStartReply(FTeskuGenerateService::Get().RefreshProjects(false));
}

FTeskuCommandResult TeskuGenerate::SetSaveProject(const TSharedPtr<FJsonObject>& Params)
{
	const FString Id = FTeskuParams::Str(Params, TEXT("project_id"), FString());
	// Compared before SetSaveProject, in any letter case, so the word for the default is not taken
	// for a project id.
	if (Id.Equals(FTeskuGenerateService::DefaultProjectChoice(), ESearchCase::IgnoreCase)) { return FTeskuGenerateService::Get().SetSaveToDefault(); }
	return FTeskuGenerateService::Get().SetSaveProject(Id);
}

FTeskuCommandResult TeskuGenerate::CreateStudioProject(const TSharedPtr<FJsonObject>& Params)
{
	// A missing name goes to the service as an empty string; nothing is checked here.
	return FTeskuCoreCommands::JobStartReply(FTeskuGenerateService::Get().CreateProject(FTeskuParams::Str(Params, TEXT("name"), FString())));
}

FTeskuCommandResult TeskuGenerate::DescribeSettings(const TSharedPtr<FJsonObject>& Params)
{
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	// An array here, whereas GetSettings puts an object under the same "settings" key, so readers
	// of the two replies need different handling.
	Reply->SetArrayField(TEXT("settings"), FTeskuSettingsTable::Describe());
	return MakeValue(Reply);
}

FTeskuCommandResult TeskuGenerate::GetSettings(const TSharedPtr<FJsonObject>& Params)
{
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetObjectField(TEXT("settings"), FTeskuSettingsTable::Values());
	return MakeValue(Reply);
}

FTeskuCommandResult TeskuGenerate::SetSettings(const TSharedPtr<FJsonObject>& Params)
{
	// The table's answer is the reply as it stands, so accepting or refusing values is up to
	// SetValues.
	return FTeskuSettingsTable::SetValues(FTeskuParams::Obj(Params, TEXT("values")));
}
