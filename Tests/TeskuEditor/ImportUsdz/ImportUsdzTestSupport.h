// The fixture of the whole-import suites: the imported-asset fixture with the plug-in's masters
// mounted, the project's tag lists fresh, packages written as the service sends them, and the
// import run with a log capture.
#pragma once

#include "Imported/ImportedTestSupport.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "Testing/LogCapture.h"

#include <string>

class FImportUsdzTest : public FImportedTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** A package of one box Size cm wide (X), Depth cm deep and Height cm tall under a root named RootName. */
	FString BoxPackage(const TCHAR* Stem, const char* RootName, double Size, double Depth = -1.0, double Height = -1.0, const std::string& RootExtra = std::string());
	/** A package of the text as it is. */
	FString Package(const TCHAR* Stem, const std::string& Usda);
	/** Default options for project P with the id, nothing placed. */
	static FTeskuImportOptions Options(const TCHAR* AssetId);
	TValueOrError<FTeskuImportResult, FTeskuError> Import(const FString& Path, const FTeskuImportOptions& Options);
	/** The frame texts of the last import's progress task. */
	static std::string LastFrames();
	/** True when some package in memory or file on disk lies under a "_Staging" folder. */
	bool AnyStaging() const;

	FString PluginContent;
	TUniquePtr<FLogCapture> Log;
};
