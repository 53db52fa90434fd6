/*
 * Takes the source folder from the command line, boots a headless editor when none is running,
 * hands the folder to the content library and turns the JSON report that comes back into the
 * process exit code.
 */
#include "Commandlets/TeskuBuildRecipeContentCommandlet.h"

#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuRecipesContentLibrary.h"

IMPLEMENT_CLASS(UTeskuBuildRecipeContentCommandlet)

UTeskuBuildRecipeContentCommandlet::UTeskuBuildRecipeContentCommandlet()
{
	IsServer = false;
	IsClient = false;
	IsEditor = true;
	LogToConsole = true;
	ShowErrorCount = true;
}

int32 UTeskuBuildRecipeContentCommandlet::Main(const FString& Params)
{
	FString Source;
	if (!FParse::Value(*Params, TEXT("source="), Source) || Source.IsEmpty())
	{
		UE_LOG(LogCore, Error, TEXT("Usage: -run=TeskuBuildRecipeContent source=DIR (a folder with manifest.json)"));
		return 2;
	}
	// A relative folder is resolved against the directory the process was launched from, so the
	// caller can type it as seen from their own shell.
	Source = FPaths::ConvertRelativePathToFull(FPaths::LaunchDir(), Source);
	// The build opens and saves a map, which needs the editor's world.
	if (!GEditor) { UE::Editor::Boot(EEditorBootMode::HeadlessEditor); }
	const FString Report = UTeskuRecipesContentLibrary::BuildRecipeContent(Source);
	UE_LOG(LogCore, Display, TEXT("%s"), *Report);

	TSharedPtr<FJsonObject> Parsed;
	bool bOk = false;
	// bOk starts false, so a report that does not parse or has no ok field exits with 1.
	if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Report), Parsed) && Parsed.IsValid()) { Parsed->TryGetBoolField(TEXT("ok"), bOk); }
	return bOk ? 0 : 1;
}
