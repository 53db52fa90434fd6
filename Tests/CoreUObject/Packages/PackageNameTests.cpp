// Package names, object paths and mounts: one table of valid and invalid names, and where each
// root keeps its files.
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"

using FPackageNameTest = FPackageTest;

// Each row is asked twice, first with read-only roots refused and then with them admitted. A
// refusal in the first call has to fill Reason, and a name refused even in the second must not
// turn into a file name.
TEST_F(FPackageNameTest, LongPackageNamesFollowTheRules)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bValid;
		// Expected result when read-only roots are admitted. It differs from bValid in one row:
		// /Engine/BasicShapes/Cube is well formed but lies under a read-only root, so it gives
		// false and then true.
		bool bValidWithReadOnly;
	};
	const FCase Cases[] = {
		{TEXT("/Game/Props/SM_Chair"), true, true},
		{TEXT("/Game/A"), true, true},
		{TEXT("/Game/With Space/In Middle"), true, true},
		{TEXT("/Temp/Scratch"), true, true},
		{TEXT("/Engine/BasicShapes/Cube"), false, true},
		{TEXT("/Game"), false, false},
		{TEXT("/Game/"), false, false},
		{TEXT("Game/A"), false, false},
		{TEXT(""), false, false},
		{TEXT("/Nowhere/A"), false, false},
		{TEXT("/Game/../Secrets"), false, false},
		{TEXT("/Game/A/../../B"), false, false},
		{TEXT("/Game//A"), false, false},
		{TEXT("/Game/A/"), false, false},
		{TEXT(" /Game/A"), false, false},
		{TEXT("/Game/A "), false, false},
		{TEXT("/Game/ A/B"), false, false},
		{TEXT("/Game/A\\B"), false, false},
		{TEXT("/Game/A:B"), false, false},
		{TEXT("/Game/A*"), false, false},
		{TEXT("/Game/A?"), false, false},
		{TEXT("/Game/\"A\""), false, false},
		{TEXT("/Game/<A>"), false, false},
		{TEXT("/Game/A|B"), false, false},
		{TEXT("/Game/A'B"), false, false},
		{TEXT("/Game/A,B"), false, false},
		{TEXT("/Game/A.B"), false, false},
		{TEXT("/Game/A\nB"), false, false},
		{TEXT("/Game/A\tB"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		FText Reason;
		EXPECT_EQ(FPackageName::IsValidLongPackageName(Case.Name, false, &Reason), Case.bValid);
		if (!Case.bValid) { EXPECT_FALSE(Reason.IsEmpty()); }
		EXPECT_EQ(FPackageName::IsValidLongPackageName(Case.Name, true), Case.bValidWithReadOnly);
		FString Filename;
		// Only refusal is checked here. A valid name need not have a file: /Temp/Scratch passes
		// both name checks, yet its root is in memory, so expecting success for valid names would
		// fail on it.
		if (!Case.bValidWithReadOnly) { EXPECT_FALSE(FPackageName::TryConvertLongPackageNameToFilename(Case.Name, Filename)); }
	}
}

TEST_F(FPackageNameTest, ObjectPathsSplitIntoPackageAssetAndSubObject)
{
	EXPECT_TRUE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.B")));
	EXPECT_TRUE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.B:Sub")));
	EXPECT_TRUE(FPackageName::IsValidObjectPath(TEXT("/Engine/BasicShapes/Cube.Cube")));
	// Without a dot this is a package name and not an object path. A dot or a colon with nothing
	// behind it is refused too, as two of the next checks show.
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/../B.B")));
	EXPECT_FALSE(FPackageName::IsValidObjectPath(TEXT("/Game/A/B.B:")));

	EXPECT_EQ(Utf8(FPackageName::ObjectPathToPackageName(TEXT("/Game/A/B.B:Sub"))), "/Game/A/B");
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToPackageName(TEXT("/Game/A/B"))), "/Game/A/B");
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToObjectName(TEXT("/Game/A/B.B:Sub"))), "B");
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToSubObjectPath(TEXT("/Game/A/B.B:Sub"))), "Sub");
	EXPECT_EQ(Utf8(FPackageName::GetLongPackagePath(TEXT("/Game/A/B"))), "/Game/A");
	EXPECT_EQ(Utf8(FPackageName::GetLongPackageAssetName(TEXT("/Game/A/B"))), "B");
	// The short name is the innermost part of the path, Sub here, where ObjectPathToObjectName
	// gives the asset B for the same input.
	EXPECT_EQ(Utf8(FPackageName::GetShortName(TEXT("/Game/A/B.B:Sub"))), "Sub");
	EXPECT_EQ(Utf8(FPackageName::GetObjectPathForPackageName(TEXT("/Game/A/B"))), "/Game/A/B.B");
	EXPECT_EQ(FPackageName::GetPackageMountPoint(TEXT("/Game/A/B")), FName(TEXT("Game")));
	// A folder path is held to looser rules than a package name: the root alone and a trailing
	// slash are allowed, both of which IsValidLongPackageName refuses, but .. is still refused.
	EXPECT_TRUE(FPackageName::IsValidPath(TEXT("/Game")));
	EXPECT_TRUE(FPackageName::IsValidPath(TEXT("/Game/Props/")));
	EXPECT_FALSE(FPackageName::IsValidPath(TEXT("/Game/../Props")));
}

TEST_F(FPackageNameTest, MountsMapRootsToTheirFolders)
{
	const FString Content = FPaths::ConvertRelativePathToFull(FPaths::ProjectContentDir());
	FString Filename;
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Game/Props/SM_Chair"), Filename, FPackageName::GetAssetPackageExtension()));
	EXPECT_EQ(Utf8(Filename), Utf8(FPaths::Combine(Content, TEXT("Props/SM_Chair.uasset"))));
	FString Back;
	ASSERT_TRUE(FPackageName::TryConvertFilenameToLongPackageName(Filename, Back));
	EXPECT_EQ(Utf8(Back), "/Game/Props/SM_Chair");
	EXPECT_FALSE(FPackageName::TryConvertFilenameToLongPackageName(TEXT("/etc/passwd"), Back));

	// In-memory roots have no files; /Engine refuses changes.
	EXPECT_FALSE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Temp/Scratch"), Filename));
	EXPECT_FALSE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Engine/BasicShapes/Cube"), Filename));
	EXPECT_TRUE(FPackageName::IsReadOnlyPath(TEXT("/Engine/BasicShapes")));
	EXPECT_FALSE(FPackageName::IsReadOnlyPath(TEXT("/Temp/A")));
	EXPECT_TRUE(FPackageName::IsInMemoryPath(TEXT("/Temp/A")));
	EXPECT_FALSE(FPackageName::IsInMemoryPath(TEXT("/Game/A")));

	const std::filesystem::path PluginContent = Root / "plugin" / "Content";
	std::filesystem::create_directories(PluginContent);
	FPackageName::RegisterMountPoint(TEXT("/TestPlugin/"), FString(PluginContent.string()));
	EXPECT_TRUE(FPackageName::MountPointExists(TEXT("/TestPlugin")));
	EXPECT_TRUE(FPackageName::IsValidLongPackageName(TEXT("/TestPlugin/Materials/M_Base")));
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/TestPlugin/Materials/M_Base"), Filename, TEXT(".uasset")));
	EXPECT_EQ(Utf8(Filename), (PluginContent / "Materials/M_Base.uasset").string());
	TArray<FString> Roots;
	FPackageName::QueryRootContentPaths(Roots);
	EXPECT_TRUE(Roots.Contains(TEXT("/Game/")));
	EXPECT_TRUE(Roots.Contains(TEXT("/TestPlugin/")));
	EXPECT_FALSE(Roots.Contains(TEXT("/Engine/")));
	// Removal names the same root and folder as the registration. The name that was valid above is
	// then refused, since validity depends on the mounts of the moment and not on spelling alone.
	FPackageName::UnRegisterMountPoint(TEXT("/TestPlugin/"), FString(PluginContent.string()));
	EXPECT_FALSE(FPackageName::IsValidLongPackageName(TEXT("/TestPlugin/Materials/M_Base")));
}

TEST_F(FPackageNameTest, DoesPackageExistFindsFilesOfEitherExtensionAndSavedTempPackages)
{
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/A")));
	// The files hold just {}, which is no complete package, so existence goes by the file being
	// there and not by reading it.
	WriteText(ProjectPath("Content/Exists/A.uasset"), "{}");
	WriteText(ProjectPath("Content/Exists/L.umap"), "{}");
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/A")));
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/A.A")));
	FString Filename;
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Exists/L"), &Filename));
	EXPECT_TRUE(Utf8(Filename).ends_with("Content/Exists/L.umap"));
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/../Exists/A")));

	// The new object is in memory at this point, but its package counts as existing only once it
	// has been saved; under /Temp no file can show that.
	UTestRecord* Scratch = NewRecord(TEXT("/Temp/Scratch/S"));
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Temp/Scratch/S")));
	ASSERT_TRUE(Save(Scratch));
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Temp/Scratch/S")));
}

namespace
{
	/** The segment rules as plainly as they read: split at every slash, then each segment in turn. */
	FString SegmentReasonTheLongWay(const FString& Path)
	{
		// The order of the checks is part of the rules, as a name that breaks several is reported
		// for the first. The empty test also has to precede the indexing further down.
		if (Path.IsEmpty()) { return TEXT("The name is empty."); }
		if (!Path.StartsWith(TEXT("/"))) { return FString::Printf(TEXT("%s does not start with /."), *Path); }
		// A leading space was already answered by the slash rule, so here the last character
		// decides: '/Game/A ' stops here, while '/Game/ A/B' passes and is caught segment by
		// segment.
		if (FChar::IsWhitespace(Path[0]) || FChar::IsWhitespace(Path[Path.Len() - 1])) { return FString::Printf(TEXT("'%s' begins or ends with white space."), *Path); }
		TArray<FString> Segments;
		// The leading slash is cut off and empty pieces are kept. /Game//A gives Game, an empty
		// piece and A; /Game gives a single piece and fails the count, while /Game/ gives two and
		// fails as an empty segment.
		Path.RightChop(1).ParseIntoArray(Segments, TEXT("/"), false);
		if (Segments.Num() < 2) { return FString::Printf(TEXT("%s has no name under its root."), *Path); }
		// The rules are all tried on one segment before the next. In /Game/A/B,C/D..E the comma of
		// B,C is reported and D..E is not reached.
		for (const FString& Segment : Segments)
		{
			if (Segment.IsEmpty()) { return FString::Printf(TEXT("%s has an empty segment."), *Path); }
			// Tried before the single characters, so A..B is reported for the pair and not for its
			// first dot; a lone dot, as in A.B, falls to the character list.
			if (Segment.Contains(TEXT(".."))) { return FString::Printf(TEXT("%s contains \"..\"."), *Path); }
			if (FChar::IsWhitespace(Segment[0]) || FChar::IsWhitespace(Segment[Segment.Len() - 1])) { return FString::Printf(TEXT("A segment of '%s' begins or ends with white space."), *Path); }
			for (const TCHAR Char : Segment)
			{
				if (FChar::IsControl(Char) || FCString::Strchr(TEXT("\\:*?\"<>|',."), Char))
				{
					return FString::Printf(TEXT("%s contains the character '%c', which names may not hold."), *Path, Char);
				}
			}
		}
		// Empty means no segment rule is broken. Mounts are not looked at, so /Nowhere/A also ends
		// here.
		return FString();
	}
}

TEST_F(FPackageNameTest, EachNameIsRefusedForTheFirstRuleItBreaksInTheSameWords)
{
	const FString Names[] = {
		TEXT("/Game/Props/SM_Chair"), TEXT("/Game/A"), TEXT("/Game"), TEXT("/Game/"), TEXT("/"), TEXT("//"), TEXT("/Game//A"), TEXT("/Game/A/"),
		TEXT(""), TEXT("Game/A"), TEXT(" /Game/A"), TEXT("/Game/A "), TEXT("/Game/ A/B"), TEXT("/Game/A /B"), TEXT("/Game/../B"), TEXT("/Game/A..B/C"),
		TEXT("/Game/.../C"), TEXT("/Game/./C"), TEXT("/Game/.A"), TEXT("/Game/A./B"), TEXT("/Game/A.B"), TEXT("/Game/A\\B"), TEXT("/Game/A:B"),
		TEXT("/Game/A*"), TEXT("/Game/A?B"), TEXT("/Game/\"A\""), TEXT("/Game/<A>"), TEXT("/Game/A|B"), TEXT("/Game/A'B"), TEXT("/Game/A,B"),
		TEXT("/Game/A\nB"), TEXT("/Game/A\tB"), TEXT("/Game/A\x7f"), TEXT("/Game/A\x85"), TEXT("/Game/\x3000" "A"), TEXT("/Game/A\x3000"),
		TEXT("/Game/Caf\xe9/Cr\xe8me"), TEXT("/Game/\x4e2d\x6587/\x540d"), TEXT("/Game/A\x200b"), TEXT("/Game/A/B,C/D..E"), TEXT("/Nowhere/A"),
		TEXT("/Engine/BasicShapes/Cube"), TEXT("/Game/A~B!@#$%^&()_+-=[]{}"),
	};
	for (const FString& Name : Names)
	{
		SCOPED_TRACE(Utf8(Name));
		const FString Expected = SegmentReasonTheLongWay(Name);
		FText Reason;
		// Read-only roots are admitted, so that /Engine/BasicShapes/Cube is not refused for a
		// reason the plain version knows nothing of.
		const bool bValid = FPackageName::IsValidLongPackageName(Name, true, &Reason);
		// A broken segment rule must give the very same sentence. A name that passes them may
		// still be refused, but then only for lying under no mount.
		if (!Expected.IsEmpty())
		{
			EXPECT_FALSE(bValid);
			EXPECT_EQ(Utf8(Reason.ToString()), Utf8(Expected));
		}
		else if (!bValid) { EXPECT_TRUE(Utf8(Reason.ToString()).ends_with("is under no mounted root.")) << Utf8(Reason.ToString()); }
	}
}

TEST_F(FPackageNameTest, AFileTurnsIntoTheNameOfTheMountThatHoldsIt)
{
	const FString Content = FPaths::ConvertRelativePathToFull(FPaths::ProjectContentDir());
	const std::filesystem::path PluginContent = Root / "plugin" / "Content";
	std::filesystem::create_directories(PluginContent);
	FPackageName::RegisterMountPoint(TEXT("/TestPlugin/"), FString(PluginContent.string()));
	const FString Plugin = FString(PluginContent.string());
	struct FCase
	{
		FString Filename;
		const TCHAR* PackageName;
	};
	// Relative parts are resolved before the mount is decided: ../Content/D.uasset leaves the
	// folder and comes back, giving /Game/D, while ../E.uasset ends outside and gives no name.
	// Other refusals include an extension that is no package's, a dot in a folder name, which a
	// package name may not hold, and a folder spelled in another case.
	const FCase Cases[] = {
		{Content / TEXT("Props/SM_Chair.uasset"), TEXT("/Game/Props/SM_Chair")},
		{Content / TEXT("Maps/L.umap"), TEXT("/Game/Maps/L")},
		{Content / TEXT("Props/Notes.txt"), nullptr},
		{Content / TEXT("Props/../Other/B.uasset"), TEXT("/Game/Other/B")},
		{Content / TEXT("Props/./C.uasset"), TEXT("/Game/Props/C")},
		{Content / TEXT("../Content/D.uasset"), TEXT("/Game/D")},
		{Content / TEXT("../E.uasset"), nullptr},
		{Content / TEXT("Props\\F.uasset"), TEXT("/Game/Props/F")},
		{Content, nullptr},
		{Content / TEXT("A B/G.uasset"), TEXT("/Game/A B/G")},
		{Content / TEXT("A.B/G.uasset"), nullptr},
		{Content.ToUpper() / TEXT("H.uasset"), nullptr},
		{Plugin / TEXT("Materials/M_Base.uasset"), TEXT("/TestPlugin/Materials/M_Base")},
		{Plugin / TEXT("../Content/M.uasset"), TEXT("/TestPlugin/M")},
		{TEXT("/etc/passwd"), nullptr},
		{TEXT("/"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Filename));
		FString PackageName;
		const bool bConverted = FPackageName::TryConvertFilenameToLongPackageName(Case.Filename, PackageName);
		EXPECT_EQ(bConverted, Case.PackageName != nullptr);
		if (Case.PackageName && bConverted) { EXPECT_EQ(Utf8(PackageName), Utf8(Case.PackageName)); }
		// The mount's folder and the name's file agree both ways.
		FString Back;
		// A package name carries no extension, so that of the input is handed back in;
		// GetExtension returns it without the dot.
		if (bConverted && FPackageName::TryConvertLongPackageNameToFilename(PackageName, Back, FString(TEXT(".")) + FPaths::GetExtension(Case.Filename)))
		{
			// Back comes out absolute, with forward slashes and no relative parts, so the input is
			// brought to that form first: Props/../Other/B.uasset is compared as Other/B.uasset.
			FString Full = FPaths::ConvertRelativePathToFull(Case.Filename);
			FPaths::NormalizeFilename(Full);
			FPaths::CollapseRelativeDirectories(Full);
			EXPECT_EQ(Utf8(Back), Utf8(Full));
		}
	}
	FPackageName::UnRegisterMountPoint(TEXT("/TestPlugin/"), Plugin);
}
