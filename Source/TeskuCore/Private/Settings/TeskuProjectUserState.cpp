/*
 * Keeps one user's state for this project, such as open projects, ports, the local server token
 * and the last retexture choices, in a config file. Callers change fields on the object from Get()
 * and then call Save(), which writes them out and limits file access to the current user. Test
 * runs can read the state but never save it through Save().
 */
#include "Settings/TeskuProjectUserState.h"

#include "CoreGlobals.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "PlatformDataProtection.h"

// The properties are CPF_Config without CPF_Edit: they are saved, but not offered for editing in a
// settings page.
IMPLEMENT_CLASS(UTeskuProjectUserState,
	Class.Property(TEXT("OpenProjectId"), &ThisClass::OpenProjectId, CPF_Config);
	Class.Property(TEXT("SaveToProjectId"), &ThisClass::SaveToProjectId, CPF_Config);
	Class.Property(TEXT("bSaveToDefault"), &ThisClass::bSaveToDefault, CPF_Config);
	Class.Property(TEXT("DefaultProjectNumber"), &ThisClass::DefaultProjectNumber, CPF_Config);
	Class.Property(TEXT("bCreateImageOpen"), &ThisClass::bCreateImageOpen, CPF_Config);
	Class.Property(TEXT("bCreateMintOpen"), &ThisClass::bCreateMintOpen, CPF_Config);
	Class.Property(TEXT("McpToken"), &ThisClass::McpToken, CPF_Config);
	Class.Property(TEXT("LastControlPort"), &ThisClass::LastControlPort, CPF_Config);
	Class.Property(TEXT("LastMcpPort"), &ThisClass::LastMcpPort, CPF_Config);
	Class.Property(TEXT("LastTab"), &ThisClass::LastTab, CPF_Config);
	Class.Property(TEXT("LibraryTileScale"), &ThisClass::LibraryTileScale, CPF_Config);
	Class.Property(TEXT("RetexturePrompt"), &ThisClass::RetexturePrompt, CPF_Config);
	Class.Property(TEXT("RetextureEnhance"), &ThisClass::RetextureEnhance, CPF_Config);
	Class.Property(TEXT("RetextureReferencePath"), &ThisClass::RetextureReferencePath, CPF_Config);
	Class.Property(TEXT("RetextureReferenceLabel"), &ThisClass::RetextureReferenceLabel, CPF_Config);
	Class.Property(TEXT("RetextureMode"), &ThisClass::RetextureMode, CPF_Config);
	Class.Property(TEXT("RetextureWorkflow"), &ThisClass::RetextureWorkflow, CPF_Config);
	Class.Property(TEXT("RetextureResult"), &ThisClass::RetextureResult, CPF_Config);
	Class.Property(TEXT("RetextureScope"), &ThisClass::RetextureScope, CPF_Config);
	Class.Property(TEXT("RetextureApplyTo"), &ThisClass::RetextureApplyTo, CPF_Config);
	Class.Property(TEXT("bRetextureAutoUv"), &ThisClass::bRetextureAutoUv, CPF_Config);
)

UTeskuProjectUserState::UTeskuProjectUserState() = default;

UTeskuProjectUserState::~UTeskuProjectUserState() = default;

UTeskuProjectUserState* UTeskuProjectUserState::Get()
{
	return GetMutableDefault<UTeskuProjectUserState>();
}

void UTeskuProjectUserState::Save()
{
	// Leaves before any folder is made, so an automated run cannot overwrite the user's own state.
	if (IsTestRun()) { return; }
	// The file holds the local server's bearer token: its folder and the file stay the user's own.
	const FString File = GConfig->GetConfigFilename(*GetClass()->GetConfigName());
	const FString Folder = FPaths::GetPath(File);
	// The order matters: the folder is made and restricted before the token is written into it,
	// and the file is restricted after SaveConfig(), since it may not exist earlier.
	IFileManager::Get().MakeDirectory(*Folder, true);
	FPlatformDataProtection::RestrictToCurrentUser(Folder);
	SaveConfig();
	FPlatformDataProtection::RestrictToCurrentUser(File);
}

bool UTeskuProjectUserState::IsTestRun()
{
	// The command line is searched once and covers the time before the tests begin;
	// GIsAutomationTesting is read on each call because it can change while the editor runs.
	static const bool bAutomationCommandLine = FString(FCommandLine::Get()).Contains(TEXT("Automation RunTests"), ESearchCase::IgnoreCase);
	return GIsAutomationTesting || bAutomationCommandLine;
}
