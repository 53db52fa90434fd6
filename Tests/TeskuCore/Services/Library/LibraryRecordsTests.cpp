/*
 * Pins down the starting values of the plain records behind a library import, along with the words
 * and the active flag of each transfer state. A changed default would alter every import that
 * leaves the field alone, so it has to show up here.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Services/TeskuLibraryImportChoices.h"
#include "Services/TeskuLibraryImportRequest.h"
#include "Services/TeskuTransfer.h"
#include "TeskuTestHelpers.h"

TEST(LibraryRecords, DefaultsAreEmptyButForWhatAnImportUsuallyWants)
{
	const struct
	{
		ETeskuTransferState State;
		const char* Word;
		bool bActive;
	} States[] = {
		{ETeskuTransferState::None, "none", false},
		{ETeskuTransferState::Queued, "queued", true},
		{ETeskuTransferState::Downloading, "downloading", true},
		{ETeskuTransferState::Importing, "importing", true},
		{ETeskuTransferState::Done, "done", false},
		{ETeskuTransferState::Failed, "failed", false},
		{(ETeskuTransferState)9, "none", false},
	};
	// The last case casts a number that stands for no listed state: it must read as "none" and
	// count as inactive.
	for (const auto& Case : States)
	{
		FTeskuTransfer Transfer;
		Transfer.State = Case.State;
		EXPECT_EQ(Utf8(LexToString(Case.State)), Case.Word);
		EXPECT_EQ(Transfer.IsActive(), Case.bActive) << Case.Word;
	}
	const FTeskuTransfer Default;
	EXPECT_EQ(Default.State, ETeskuTransferState::None);
	// Below zero, so an untouched transfer differs from one that stands at 0.
	EXPECT_EQ(Default.Fraction, -1.0f);
	EXPECT_TRUE(Default.Message.IsEmpty());

	const FTeskuLibraryImportRequest Request;
	EXPECT_TRUE(Request.bSpawn);
	EXPECT_TRUE(Request.bAsLook);
	EXPECT_EQ(Request.Count, 1);
	EXPECT_EQ(Request.Index, 0);
	EXPECT_FALSE(Request.bMinted || Request.bReimport || Request.bAlignToSurface || Request.bKeepParts || Request.bSetGround);
	// Goes through the fields by pointer, so a new text field is checked only once it is added to
	// this list.
	for (const FString* Text : {&Request.AssetId, &Request.LibraryAssetId, &Request.ProjectId, &Request.ProjectName, &Request.Name, &Request.PackagePath,
			 &Request.Folder, &Request.ReimportTarget, &Request.Placeholder})
	{
		EXPECT_TRUE(Text->IsEmpty());
	}

	const FTeskuLibraryImportChoices Choices;
	EXPECT_EQ(Choices.UpdateTargets.Num(), 0);
	EXPECT_FALSE(Choices.bKeepParts || Choices.bSetGround || Choices.bAlignToSurface);
	EXPECT_TRUE(Choices.Placeholder.IsEmpty());
}
