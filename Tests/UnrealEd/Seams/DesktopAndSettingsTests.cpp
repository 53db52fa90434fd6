// The desktop's file dialogs answered by tests, and the settings viewer's requests recorded.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "DesktopPlatformModule.h"
#include "DesktopPlatformTesting.h"
#include "IDesktopPlatform.h"
#include "ISettingsModule.h"
#include "Modules/ModuleManager.h"
#include "Testing/SettingsModuleTesting.h"

// The scripted answers, the recorded requests and the availability switch are shared through
// static functions. Resetting on both sides keeps leftover answers, or a desktop switched off,
// from reaching another test.
class FDesktopSeamTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FDesktopPlatformTesting::Reset();
		FSettingsModuleTesting::Reset();
	}
	void TearDown() override
	{
		FDesktopPlatformTesting::Reset();
		FSettingsModuleTesting::Reset();
	}
};

TEST_F(FDesktopSeamTest, FileDialogsGiveTheScriptedAnswersInOrderOrCancel)
{
	IDesktopPlatform* Desktop = FDesktopPlatformModule::Get();
	ASSERT_NE(Desktop, nullptr);
	const FString Types = TEXT("Images (*.png;*.jpg;*.jpeg;*.webp)|*.png;*.jpg;*.jpeg;*.webp");
	// Answers form a queue and each dialog takes one whole entry. The first dialog drops b.png and
	// does not pass it on: the second dialog gets the empty answer scripted next.
	FDesktopPlatformTesting::ScriptAnswer({TEXT("/tmp/a.png"), TEXT("/tmp/b.png")});
	FDesktopPlatformTesting::ScriptAnswer({});

	TArray<FString> Files;
	EXPECT_TRUE(Desktop->OpenFileDialog(nullptr, TEXT("Choose an image"), TEXT(""), TEXT(""), Types, EFileDialogFlags::None, Files));
	EXPECT_EQ(Files, TArray<FString>({TEXT("/tmp/a.png")})) << "a single-choice dialog gives one file";
	// Files still holds a.png from the first dialog, so the check after this call shows that a
	// cancel empties the caller's array.
	EXPECT_FALSE(Desktop->OpenFileDialog(nullptr, TEXT("Again"), TEXT(""), TEXT(""), Types, EFileDialogFlags::None, Files));
	EXPECT_TRUE(Files.IsEmpty()) << "an empty answer is a cancel";
	// The queue is used up by now. An unscripted dialog behaves as cancelled, so a forgotten
	// answer shows as a false return.
	EXPECT_FALSE(Desktop->OpenFileDialog(nullptr, TEXT("Unscripted"), TEXT(""), TEXT(""), Types, EFileDialogFlags::Multiple, Files));

	// Folder dialogs draw on the same queue as file dialogs, so the answers must be scripted in
	// the order the dialogs open, whatever their kind.
	FDesktopPlatformTesting::ScriptAnswer({TEXT("/tmp/out")});
	FString Folder;
	EXPECT_TRUE(Desktop->OpenDirectoryDialog(nullptr, TEXT("Folder"), TEXT("/tmp"), Folder));
	EXPECT_EQ(Folder, TEXT("/tmp/out"));

	const TArray<FDesktopDialogRequest> Requests = FDesktopPlatformTesting::GetRequests();
	// Three file dialogs and one folder dialog. Cancelled and unscripted ones are recorded as
	// well, so index 2 is the unscripted dialog and index 3 the folder.
	ASSERT_EQ(Requests.Num(), 4);
	EXPECT_EQ(Requests[0].Kind, TEXT("OpenFile"));
	EXPECT_EQ(Requests[0].Title, TEXT("Choose an image"));
	EXPECT_EQ(Requests[0].FileTypes, Types);
	EXPECT_EQ(Requests[2].Flags, (uint32)EFileDialogFlags::Multiple);
	EXPECT_EQ(Requests[3].Kind, TEXT("OpenDirectory"));
	EXPECT_EQ(Requests[3].DefaultPath, TEXT("/tmp"));

	// Comes last, because from here on Get returns null until the reset in TearDown.
	FDesktopPlatformTesting::SetAvailable(false);
	EXPECT_EQ(FDesktopPlatformModule::Get(), nullptr) << "where there is no desktop";
}

TEST_F(FDesktopSeamTest, TheSettingsViewerRecordsWhereItWasAskedToOpen)
{
	ISettingsModule* Settings = FModuleManager::LoadModulePtr<ISettingsModule>(TEXT("Settings"));
	ASSERT_NE(Settings, nullptr);
	const ISettingsSectionPtr Section = Settings->RegisterSettings(TEXT("Editor"), TEXT("Plugins"), TEXT("Tesku"),
		FText::FromString(TEXT("Tesku")), FText::FromString(TEXT("Tesku settings")), nullptr);
	ASSERT_TRUE(Section.IsValid());
	EXPECT_EQ(Section->GetName(), FName(TEXT("Tesku")));
	// The first request names a section that is registered at this moment, the second one that was
	// not registered at all; both are recorded.
	Settings->ShowViewer(TEXT("Editor"), TEXT("Plugins"), TEXT("Tesku"));
	Settings->ShowViewer(TEXT("Project"), TEXT("Plugins"), TEXT("Nothing"));
	// Unregistered before the requests are read. The first request still reports its section as
	// registered, so the flag is taken when the viewer is asked to open and not looked up later.
	Settings->UnregisterSettings(TEXT("Editor"), TEXT("Plugins"), TEXT("Tesku"));

	const TArray<FSettingsViewerRequest> Requests = FSettingsModuleTesting::GetViewerRequests();
	ASSERT_EQ(Requests.Num(), 2);
	EXPECT_EQ(Requests[0].ContainerName, FName(TEXT("Editor")));
	EXPECT_EQ(Requests[0].SectionName, FName(TEXT("Tesku")));
	EXPECT_TRUE(Requests[0].bSectionRegistered);
	EXPECT_FALSE(Requests[1].bSectionRegistered);
	EXPECT_TRUE(FSettingsModuleTesting::GetRegisteredSections().IsEmpty());
}
