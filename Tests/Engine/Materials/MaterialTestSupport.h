// The fixture of the materials suite: a project folder of its own and helpers that make assets.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "PackageProjectTest.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

class FMaterialSuiteTest : public FPackageProjectTest
{
protected:
	template <class T>
	static T* NewAsset(const TCHAR* PackageName)
	{
		UPackage* Package = CreatePackage(PackageName);
		return NewObject<T>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	}

	static bool SaveAsset(UObject* Asset)
	{
		FSavePackageArgs Args;
		return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
	}

	/** Saves every asset, unloads every package and loads the object at the path again. */
	template <class T>
	static T* Reload(const TArray<UObject*>& Assets, const TCHAR* ObjectPath)
	{
		for (UObject* Asset : Assets)
		{
			if (!SaveAsset(Asset)) { ADD_FAILURE() << "could not save " << TCHAR_TO_UTF8(*Asset->GetPathName()); }
		}
		UE::Testing::UnloadPackages();
		return LoadObject<T>(nullptr, ObjectPath);
	}
};
