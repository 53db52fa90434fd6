// FTableRowBase, the base of a data table's row structs, and UDataTable: named rows of one row
// struct. The package holds the rows as the engine's JSON export ("Name", then the fields in the
// struct's order); undo snapshots hold the same.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"

class FJsonObject;
class UScriptStruct;

USTRUCT(BlueprintInternalUseOnly)
struct ENGINE_API FTableRowBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTableRowBase)

	FTableRowBase() = default;
	FTableRowBase(const FTableRowBase&) = default;
	FTableRowBase(FTableRowBase&&) = default;
	FTableRowBase& operator=(const FTableRowBase&) = default;
	FTableRowBase& operator=(FTableRowBase&&) = default;
	virtual ~FTableRowBase() = default;
};

namespace UE::Engine::Private::DataTableRows
{
	class FDataTableProperty;
}

/** Rows of one struct under unique names, in the order they were added. */
UCLASS(BlueprintType)
class ENGINE_API UDataTable : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UDataTable, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UDataTable() = default;
	explicit UDataTable(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The struct of every row; set it before adding rows. */
	UScriptStruct* RowStruct = nullptr;

	const UScriptStruct* GetRowStruct() const { return RowStruct; }
	/** Removes every row. */
	void EmptyTable();
	/** Adds a copy of the row (of RowStruct, which derives from FTableRowBase first), replacing one of the same name. */
	void AddRow(FName RowName, const FTableRowBase& RowData);
	void RemoveRow(FName RowName);
	TArray<FName> GetRowNames() const;
	int32 GetRowCount() const { return Rows.Num(); }

	/** The row, or null when there is none or the table's rows are not of T. Changes through it are the table's. */
	template <class T>
	T* FindRow(FName RowName, const FString& ContextString, bool bWarnIfRowMissing = true) const
	{
		return static_cast<T*>(FindLiveRow(RowName, T::StaticStruct(), ContextString, bWarnIfRowMissing,
			[]() -> FLiveRow
			{
				const TSharedRef<T> Row = MakeShared<T>();
				return FLiveRow{Row, &Row.Get()};
			}));
	}

	/** The rows as a JSON array of objects: "Name", then the fields. */
	FString GetTableAsJSON() const;
	/** A header line "---,<field>,..." and one line per row: its name, then each field's text in quotes. */
	FString GetTableAsCSV() const;

private:
	friend class UE::Engine::Private::DataTableRows::FDataTableProperty;

	struct FLiveRow
	{
		/** Keeps the row alive; Data is the row struct's own address. */
		TSharedPtr<FTableRowBase> Holder;
		void* Data = nullptr;
	};

	struct FRow
	{
		FName Name;
		/** The stored form (the record of the row struct) while no typed row was handed out. */
		TSharedPtr<FJsonObject> Record;
		mutable FLiveRow Live;
	};

	void* FindLiveRow(FName RowName, const UScriptStruct* Wanted, const FString& ContextString, bool bWarnIfRowMissing,
		TFunctionRef<FLiveRow()> MakeRow) const;
	/** The row's current fields as a record of the row struct. */
	TSharedRef<FJsonObject> RowRecord(const FRow& Row) const;
	TSharedRef<FJsonObject> ExportRow(const FRow& Row) const;

	mutable TArray<FRow> Rows;
};
