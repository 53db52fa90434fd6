#include "Interfaces/IPluginManager.h"
#include "Interfaces/PluginManagerTesting.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	class FPlugin final : public IPlugin
	{
	public:
		FPlugin(FString InName, FString InDescriptorFile, FPluginDescriptor InDescriptor)
			: Name(MoveTemp(InName)), DescriptorFile(MoveTemp(InDescriptorFile)), Descriptor(MoveTemp(InDescriptor))
		{
		}

		const FString& GetName() const override { return Name; }
		const FString& GetFriendlyName() const override { return Descriptor.FriendlyName.IsEmpty() ? Name : Descriptor.FriendlyName; }
		FString GetDescriptorFileName() const override { return DescriptorFile; }
		FString GetBaseDir() const override { return FPaths::GetPath(DescriptorFile); }
		FString GetContentDir() const override { return GetBaseDir() / TEXT("Content"); }
		FString GetMountedAssetPath() const override { return FString::Printf(TEXT("/%s/"), *Name); }
		bool IsEnabled() const override { return true; }
		bool CanContainContent() const override { return Descriptor.bCanContainContent; }
		const FPluginDescriptor& GetDescriptor() const override { return Descriptor; }

	private:
		FString Name;
		FString DescriptorFile;
		FPluginDescriptor Descriptor;
	};

	/** Whether the project file's "Plugins" list enables the plug-in ({"Name", "Enabled"} entries). */
	bool IsEnabledByProject(const FString& Name)
	{
		FString Text;
		TSharedPtr<FJsonObject> Project;
		const FString ProjectFile = FPaths::GetProjectFilePath();
		if (ProjectFile.IsEmpty() || !FFileHelper::LoadFileToString(Text, *ProjectFile)
			|| !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Project) || !Project.IsValid())
		{
			return false;
		}
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		if (!Project->TryGetArrayField(TEXT("Plugins"), Entries)) { return false; }
		bool bEnabled = false;
		for (const TSharedPtr<FJsonValue>& Entry : *Entries)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			FString EntryName;
			if (Entry.IsValid() && Entry->TryGetObject(Object) && (*Object)->TryGetStringField(TEXT("Name"), EntryName) && EntryName == Name)
			{
				(*Object)->TryGetBoolField(TEXT("Enabled"), bEnabled);
			}
		}
		return bEnabled;
	}

	/** A plug-in that ships with the engine: present always, enabled only when the project enables it. */
	class FEnginePlugin final : public IPlugin
	{
	public:
		explicit FEnginePlugin(const TCHAR* InName) : Name(InName) { Descriptor.FriendlyName = Name; }

		const FString& GetName() const override { return Name; }
		const FString& GetFriendlyName() const override { return Name; }
		FString GetDescriptorFileName() const override { return GetBaseDir() / (Name + TEXT(".uplugin")); }
		FString GetBaseDir() const override { return FPaths::EnginePluginsDir() + Name; }
		FString GetContentDir() const override { return GetBaseDir() / TEXT("Content"); }
		FString GetMountedAssetPath() const override { return FString::Printf(TEXT("/%s/"), *Name); }
		bool IsEnabled() const override { return IsEnabledByProject(Name); }
		bool CanContainContent() const override { return false; }
		const FPluginDescriptor& GetDescriptor() const override { return Descriptor; }

	private:
		FString Name;
		FPluginDescriptor Descriptor;
	};

	/** The engine plug-ins the editor tools look for. */
	const TCHAR* const EnginePluginNames[] = {TEXT("PythonScriptPlugin"), TEXT("USDImporter"), TEXT("USDCore"), TEXT("GLTFExporter"),
		TEXT("GeometryScripting"), TEXT("InterchangeOpenUSD"), TEXT("MeshModelingToolsetExp")};

	class FPluginManager final : public IPluginManager
	{
	public:
		TSharedPtr<IPlugin> FindPlugin(const FString& Name) override
		{
			FScopeLock Lock(&Mutex);
			EnsureDiscovered();
			if (Hidden.Contains(Name)) { return nullptr; }
			for (const TSharedRef<IPlugin>& Plugin : Plugins)
			{
				if (Plugin->GetName() == Name) { return Plugin; }
			}
			return nullptr;
		}

		void SetHidden(const FString& Name, bool bHidden)
		{
			FScopeLock Lock(&Mutex);
			if (bHidden) { Hidden.Add(Name); }
			else { Hidden.Remove(Name); }
		}

		TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() override
		{
			FScopeLock Lock(&Mutex);
			EnsureDiscovered();
			return Plugins;
		}

		TArray<TSharedRef<IPlugin>> GetEnabledPlugins() override
		{
			TArray<TSharedRef<IPlugin>> Enabled = GetDiscoveredPlugins();
			Enabled.RemoveAll([](const TSharedRef<IPlugin>& Plugin) { return !Plugin->IsEnabled(); });
			return Enabled;
		}

		bool AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh) override
		{
			FScopeLock Lock(&Mutex);
			FString Path = ExtraDiscoveryPath;
			FPaths::NormalizeDirectoryName(Path);
			if (ExtraPaths.Contains(Path)) { return false; }
			ExtraPaths.Add(Path);
			if (bRefresh) { bDiscovered = false; }
			return true;
		}

		void RefreshPluginsList() override
		{
			FScopeLock Lock(&Mutex);
			bDiscovered = false;
			EnsureDiscovered();
		}

	private:
		void EnsureDiscovered()
		{
			if (bDiscovered) { return; }
			bDiscovered = true;
			Plugins.Reset();
			TArray<FString> Roots;
			Roots.Add(FPaths::ProjectPluginsDir());
			Roots.Add(FString(UTF8_TO_TCHAR(PROJECTS_BUILTIN_PLUGIN_DIR)));
			Roots.Append(ExtraPaths);
			for (const FString& Root : Roots) { Discover(Root, 0); }
			for (const TCHAR* EngineName : EnginePluginNames)
			{
				if (!Plugins.ContainsByPredicate([EngineName](const TSharedRef<IPlugin>& Plugin) { return Plugin->GetName() == EngineName; }))
				{
					Plugins.Add(MakeShared<FEnginePlugin>(EngineName));
				}
			}
		}

		// A folder that holds a descriptor is a plug-in; its sub-folders are not searched further.
		void Discover(const FString& Directory, int32 Depth)
		{
			if (Depth > 8 || !IFileManager::Get().DirectoryExists(*Directory)) { return; }
			TArray<FString> Descriptors;
			IFileManager::Get().FindFiles(Descriptors, *(Directory / TEXT("*.uplugin")), true, false);
			if (!Descriptors.IsEmpty())
			{
				for (const FString& File : Descriptors) { AddPlugin(Directory / File); }
				return;
			}
			TArray<FString> Children;
			IFileManager::Get().FindFiles(Children, *(Directory / TEXT("*")), false, true);
			for (const FString& Child : Children)
			{
				if (Child.StartsWith(TEXT("."))) { continue; }
				Discover(Directory / Child, Depth + 1);
			}
		}

		void AddPlugin(const FString& DescriptorFile)
		{
			const FString Name = FPaths::GetBaseFilename(DescriptorFile);
			for (const TSharedRef<IPlugin>& Existing : Plugins)
			{
				if (Existing->GetName() == Name) { return; } // the first folder searched wins
			}
			FString Text;
			FPluginDescriptor Descriptor;
			if (!FFileHelper::LoadFileToString(Text, *DescriptorFile) || !Descriptor.Read(Text)) { return; }
			Plugins.Add(MakeShared<FPlugin>(Name, FPaths::ConvertRelativePathToFull(DescriptorFile), MoveTemp(Descriptor)));
		}

		FCriticalSection Mutex;
		bool bDiscovered = false;
		TArray<FString> ExtraPaths;
		TArray<TSharedRef<IPlugin>> Plugins;
		TSet<FString> Hidden;
	};

	FPluginManager& PluginManagerInstance()
	{
		static FPluginManager Instance;
		return Instance;
	}
}

IPluginManager& IPluginManager::Get()
{
	return PluginManagerInstance();
}

void FPluginManagerTesting::SetHidden(const FString& Name, bool bHidden)
{
	PluginManagerInstance().SetHidden(Name, bHidden);
}
