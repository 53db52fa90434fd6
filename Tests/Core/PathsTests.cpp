/*
 * Checks the path helpers, mostly as tables of an input and its expected text, then the project
 * folders on a real temporary folder. The helpers in the tables work on the text, so the paths
 * named there need not exist. Some return a new string, while NormalizeFilename,
 * CollapseRelativeDirectories and MakePathRelativeTo change the string they are given, which is
 * why those loops first copy the input into Path. The project test changes process-wide state and
 * relies on a scoped guard to undo it.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "Misc/App.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Testing/PathsTesting.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Expected is narrow text because results go through Utf8 before they are compared.
	struct FPathCase
	{
		const TCHAR* In;
		const char* Expected;
	};
}

TEST(FPaths, CombineJoinsWithOneSlash)
{
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a"), TEXT("b"))), "a/b");
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a/"), TEXT("b"))), "a/b");
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a"), TEXT("/b"))), "a/b");
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a"), TEXT(""), TEXT("c.txt"))), "a/c.txt");
	EXPECT_EQ(Utf8(FPaths::Combine(FString(TEXT("/root")), TEXT("Tesku"), FString(TEXT("Unreal")), TEXT("cache"))), "/root/Tesku/Unreal/cache");
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT(""), TEXT("b"))), "b");
	// A backslash at the end already counts as a separator, so no slash is added, but it is not
	// turned into one; NormalizeFilename does that.
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a\\"), TEXT("b"))), "a\\b");
}

TEST(FPaths, FileNamePartsTable)
{
	// Both kinds of slash separate, and a path that ends in one has no file name.
	const FPathCase Clean[] = {{TEXT("a/b/c.txt"), "c.txt"}, {TEXT("c.txt"), "c.txt"}, {TEXT("a\\b\\c.txt"), "c.txt"}, {TEXT("a/b/"), ""}, {TEXT(""), ""}};
	for (const FPathCase& Case : Clean) { EXPECT_EQ(Utf8(FPaths::GetCleanFilename(Case.In)), Case.Expected) << Utf8(Case.In); }

	// Only the last extension goes, so "c.tar.gz" keeps "c.tar". A dot in a folder's name is not
	// an extension, and ".bashrc" is all extension, which leaves an empty base.
	const FPathCase Base[] = {{TEXT("a/b/c.tar.gz"), "c.tar"}, {TEXT("a/b.d/c"), "c"}, {TEXT("model.usdz"), "model"}, {TEXT(".bashrc"), ""}, {TEXT("noext"), "noext"}};
	for (const FPathCase& Case : Base) { EXPECT_EQ(Utf8(FPaths::GetBaseFilename(Case.In)), Case.Expected) << Utf8(Case.In); }
	EXPECT_EQ(Utf8(FPaths::GetBaseFilename(TEXT("a/b/c.txt"), false)), "a/b/c");
	EXPECT_EQ(Utf8(FPaths::GetBaseFilename(TEXT("a/b.d/c"), false)), "a/b.d/c");

	// A file directly under the root gives an empty path, just like a bare file name, so the
	// result alone can't tell the two apart.
	const FPathCase Path[] = {{TEXT("a/b/c.txt"), "a/b"}, {TEXT("c.txt"), ""}, {TEXT("/c.txt"), ""}, {TEXT("a/b/"), "a/b"}};
	for (const FPathCase& Case : Path) { EXPECT_EQ(Utf8(FPaths::GetPath(Case.In)), Case.Expected) << Utf8(Case.In); }

	const FPathCase Ext[] = {{TEXT("a/b/c.txt"), "txt"}, {TEXT("a/b.d/c"), ""}, {TEXT("c.tar.gz"), "gz"}, {TEXT("c."), ""}, {TEXT("c"), ""}};
	for (const FPathCase& Case : Ext) { EXPECT_EQ(Utf8(FPaths::GetExtension(Case.In)), Case.Expected) << Utf8(Case.In); }
	EXPECT_EQ(Utf8(FPaths::GetExtension(TEXT("c.txt"), true)), ".txt");

	// Unlike GetCleanFilename, which gives nothing for "a/b/", this ignores the slash at the end.
	EXPECT_EQ(Utf8(FPaths::GetPathLeaf(TEXT("a/b/"))), "b");
	EXPECT_EQ(Utf8(FPaths::ChangeExtension(TEXT("a/b.png"), TEXT("jpg"))), "a/b.jpg");
	// ChangeExtension only replaces an extension that is there, and the dot in "a.d" belongs to
	// the folder. SetExtension adds one where there is none.
	EXPECT_EQ(Utf8(FPaths::ChangeExtension(TEXT("a.d/b"), TEXT(".jpg"))), "a.d/b");
	EXPECT_EQ(Utf8(FPaths::SetExtension(TEXT("a.d/b"), TEXT(".jpg"))), "a.d/b.jpg");
	EXPECT_EQ(Utf8(FPaths::SetExtension(TEXT("b.png"), TEXT(""))), "b");

	FString PathPart, FilePart, ExtPart;
	FPaths::Split(TEXT("/x/y/model.usdz"), PathPart, FilePart, ExtPart);
	EXPECT_EQ(Utf8(PathPart), "/x/y");
	EXPECT_EQ(Utf8(FilePart), "model");
	EXPECT_EQ(Utf8(ExtPart), "usdz");
}

TEST(FPaths, NormalizeTable)
{
	// Only the slashes are turned; the one at the end stays, unlike in NormalizeDirectoryName
	// below.
	const FPathCase Files[] = {{TEXT("a\\b\\c.txt"), "a/b/c.txt"}, {TEXT("C:\\x\\"), "C:/x/"}};
	for (const FPathCase& Case : Files)
	{
		FString Path = Case.In;
		FPaths::NormalizeFilename(Path);
		EXPECT_EQ(Utf8(Path), Case.Expected);
	}
	// The slash at the end goes, except where it is the root itself: "/" would become empty, and
	// "C:" does not mean the same as "C:/".
	const FPathCase Dirs[] = {{TEXT("a/b/"), "a/b"}, {TEXT("a\\b\\"), "a/b"}, {TEXT("/"), "/"}, {TEXT("C:/"), "C:/"}, {TEXT("a/b"), "a/b"}};
	for (const FPathCase& Case : Dirs)
	{
		FString Path = Case.In;
		FPaths::NormalizeDirectoryName(Path);
		EXPECT_EQ(Utf8(Path), Case.Expected) << Utf8(Case.In);
	}
}

TEST(FPaths, CollapseRelativeDirectoriesTable)
{
	// ".." removes the folder before it and "." just goes: in "C:/A/B/.././../C" the first ".."
	// removes B, the second A, leaving "C:/C". The slash after a ".." stays, so the relative
	// "Folder/../file.txt" comes back as "/file.txt"; a caller that needs a relative path must
	// allow for that. Names that merely contain dots, such as "..b", "b." and ".svn", are ordinary
	// folders.
	const FPathCase Good[] = {
		{TEXT("./"), ""},
		{TEXT("./file.txt"), "file.txt"},
		{TEXT("/."), "/."},
		{TEXT("Folder"), "Folder"},
		{TEXT("/Folder"), "/Folder"},
		{TEXT("C:/Folder/.."), "C:"},
		{TEXT("C:/Folder/../"), "C:/"},
		{TEXT("C:/Folder/../file.txt"), "C:/file.txt"},
		{TEXT("Folder/.."), ""},
		{TEXT("Folder/../"), "/"},
		{TEXT("Folder/../file.txt"), "/file.txt"},
		{TEXT("/Folder/../file.txt"), "/file.txt"},
		{TEXT("C:/./file.txt"), "C:/file.txt"},
		{TEXT("C:/Folder1/../Folder2"), "C:/Folder2"},
		{TEXT("C:/A/B/.././../C"), "C:/C"},
		{TEXT("C:/A/./B/./.././../C"), "C:/C"},
		{TEXT(".svn"), ".svn"},
		{TEXT("./Folder/.svn"), "Folder/.svn"},
		{TEXT("./.svn/../.svn"), ".svn"},
		{TEXT("/home/u/a/../b/./c.txt"), "/home/u/b/c.txt"},
		{TEXT("/a/..b/c"), "/a/..b/c"},
		{TEXT("/a/b./c"), "/a/b./c"},
	};
	for (const FPathCase& Case : Good)
	{
		FString Path = Case.In;
		EXPECT_TRUE(FPaths::CollapseRelativeDirectories(Path)) << Utf8(Case.In);
		EXPECT_EQ(Utf8(Path), Case.Expected) << Utf8(Case.In);
	}
	// These have more ".." than folders to remove: in "Folder/../../file.txt" the first uses up
	// Folder and the second has nothing left. Callers must check the result, because the text
	// still holds its "..".
	const TCHAR* Bad[] = {TEXT(".."), TEXT("/.."), TEXT("Folder/../.."), TEXT("Folder/../../file.txt"), TEXT("C:/.."), TEXT("/a/../../etc/passwd")};
	for (const TCHAR* Text : Bad)
	{
		FString Path = Text;
		EXPECT_FALSE(FPaths::CollapseRelativeDirectories(Path)) << Utf8(Text);
		EXPECT_EQ(Utf8(Path), Utf8(Text)) << "a refused path is left as it was";
	}
}

TEST(FPaths, FullAndRelativePaths)
{
	EXPECT_TRUE(FPaths::IsRelative(TEXT("a/b")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT("")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("/a")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("C:/a")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("\\\\server\\share")));

	EXPECT_EQ(Utf8(FPaths::ConvertRelativePathToFull(TEXT("/x/y/../z"))), "/x/z");
	EXPECT_EQ(Utf8(FPaths::ConvertRelativePathToFull(TEXT("/base"), TEXT("a\\b.txt"))), "/base/a/b.txt");
	// The base folder depends on where the program runs, so only the end of the path is compared.
	const FString Full = FPaths::ConvertRelativePathToFull(TEXT("sub/file.txt"));
	EXPECT_FALSE(FPaths::IsRelative(Full));
	EXPECT_TRUE(Full.EndsWith(TEXT("/sub/file.txt")));

	// Paths are taken relative to the folder of "/a/b/file.txt", which is "/a/b". "/a/x/d.txt"
	// shares only "/a", so it goes up once; "/q/d.txt" shares just the root and goes up twice.
	const FPathCase Relative[] = {
		{TEXT("/a/b/c/d.txt"), "c/d.txt"},
		{TEXT("/a/x/d.txt"), "../x/d.txt"},
		{TEXT("/q/d.txt"), "../../q/d.txt"},
	};
	for (const FPathCase& Case : Relative)
	{
		FString Path = Case.In;
		EXPECT_TRUE(FPaths::MakePathRelativeTo(Path, TEXT("/a/b/file.txt")));
		EXPECT_EQ(Utf8(Path), Case.Expected) << Utf8(Case.In);
	}
	FString Path = TEXT("/a/b/c/d.txt");
	// The slash at the end makes c the folder to start from; without it, c would be taken for a
	// file name in "/a/b".
	EXPECT_TRUE(FPaths::MakePathRelativeTo(Path, TEXT("/a/b/c/")));
	EXPECT_EQ(Utf8(Path), "d.txt");
	Path = TEXT("D:/x.txt");
	// No relative path leads from one drive to another.
	EXPECT_FALSE(FPaths::MakePathRelativeTo(Path, TEXT("C:/y/")));

	// Both sides are brought to one form first, so doubled slashes, ".." and a slash at the end
	// make no difference. Case does, as the next line shows.
	EXPECT_TRUE(FPaths::IsSamePath(TEXT("/a/b/"), TEXT("/a//c/../b")));
	EXPECT_FALSE(FPaths::IsSamePath(TEXT("/a/B"), TEXT("/a/b")));
	EXPECT_TRUE(FPaths::IsUnderDirectory(TEXT("/r/Renders/x.png"), TEXT("/r/Renders")));
	// A folder counts as being under itself.
	EXPECT_TRUE(FPaths::IsUnderDirectory(TEXT("/r/Renders"), TEXT("/r/Renders/")));
	// A match must end at a slash; comparing only the leading text would let "RendersOld" pass.
	EXPECT_FALSE(FPaths::IsUnderDirectory(TEXT("/r/RendersOld/x.png"), TEXT("/r/Renders")));
	// The ".." is resolved before comparing: this is "/r/secret", although its text starts with
	// the folder.
	EXPECT_FALSE(FPaths::IsUnderDirectory(TEXT("/r/Renders/../secret"), TEXT("/r/Renders")));
	EXPECT_TRUE(FPaths::IsDrive(TEXT("C:")));
	EXPECT_TRUE(FPaths::IsDrive(TEXT("/")));
	EXPECT_FALSE(FPaths::IsDrive(TEXT("/home")));
}

TEST(FPaths, FileNameValidity)
{
	// Characters not allowed in a file name are dropped, or replaced where a replacement is given.
	// Dropping can make two different names equal.
	EXPECT_EQ(Utf8(FPaths::MakeValidFileName(TEXT("a/b:c*d?.png"))), "abcd.png");
	EXPECT_EQ(Utf8(FPaths::MakeValidFileName(TEXT("Kitchen_Set:1"), TEXT('_'))), "Kitchen_Set_1");
	EXPECT_TRUE(FPaths::ValidatePath(TEXT("/a/b/c.txt")));
	FText Reason;
	EXPECT_FALSE(FPaths::ValidatePath(TEXT("/a/b?/c.txt"), &Reason));
	EXPECT_FALSE(Reason.IsEmpty());
	EXPECT_FALSE(FPaths::ValidatePath(TEXT("")));
	const FString Temp = FPaths::CreateTempFilename(TEXT("/tmp"), TEXT(".failures-"), TEXT(".tmp"));
	EXPECT_TRUE(Temp.StartsWith(TEXT("/tmp/.failures-")));
	EXPECT_TRUE(Temp.EndsWith(TEXT(".tmp")));
	// 32 characters stand between the prefix and the extension: 19+32 = 51 in all.
	EXPECT_EQ(Temp.Len(), (int32)FString(TEXT("/tmp/.failures-.tmp")).Len() + 32);
}

TEST(FPaths, ProjectFoldersComeFromTheProject)
{
	// Declared outside the block below, so the folder outlives the guard that points the project
	// at it.
	FTempFolder Folder;
	const FString ProjectDir = Folder / TEXT("MyGame");
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*ProjectDir, true));
	{
		UE::Testing::FScopedProjectDir Project(ProjectDir);
		EXPECT_TRUE(FPaths::IsProjectFilePathSet());
		EXPECT_EQ(Utf8(FPaths::ProjectDir()), Utf8(ProjectDir + TEXT("/")));
		EXPECT_EQ(Utf8(FPaths::ProjectSavedDir()), Utf8(ProjectDir + TEXT("/Saved/")));
		EXPECT_EQ(Utf8(FPaths::ProjectContentDir()), Utf8(ProjectDir + TEXT("/Content/")));
		EXPECT_EQ(Utf8(FPaths::ProjectConfigDir()), Utf8(ProjectDir + TEXT("/Config/")));
		EXPECT_EQ(Utf8(FPaths::ProjectLogDir()), Utf8(ProjectDir + TEXT("/Saved/Logs/")));
		EXPECT_EQ(Utf8(FPaths::ProjectPluginsDir()), Utf8(ProjectDir + TEXT("/Plugins/")));
		// The folder holds no .uproject yet, so the project's file is named after the folder.
		EXPECT_EQ(Utf8(FPaths::GetProjectFilePath()), Utf8(ProjectDir + TEXT("/MyGame.uproject")));
		EXPECT_EQ(Utf8(FApp::GetProjectName()), "MyGame");

		// A .uproject in the folder names the project.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{}"), *(ProjectDir / TEXT("Shooter.uproject"))));
		// The folder is set again after the file is written, and the name now comes from
		// Shooter.uproject instead of the folder.
		UE::Testing::SetProjectDir(ProjectDir + TEXT("/"));
		EXPECT_EQ(Utf8(FApp::GetProjectName()), "Shooter");
		EXPECT_EQ(Utf8(FPaths::GetProjectFilePath()), Utf8(ProjectDir + TEXT("/Shooter.uproject")));
		// The path of the .uproject itself is accepted too and leads to the folder that holds it.
		UE::Testing::SetProjectDir(ProjectDir / TEXT("Shooter.uproject"));
		EXPECT_EQ(Utf8(FPaths::ProjectDir()), Utf8(ProjectDir + TEXT("/")));
	}
	// The guard has gone out of scope, so no project is set. ProjectDir still ends in a slash, so
	// callers can append to it either way.
	EXPECT_FALSE(FPaths::IsProjectFilePathSet());
	EXPECT_TRUE(FPaths::ProjectDir().EndsWith(TEXT("/")));
}
