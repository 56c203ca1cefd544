// CItemDataManager: the host's registry of item kinds. The first registration of a
// tech name loads its record from "items\data\%i.itm" with its pictures (shared by
// name between records); the last release frees it. Server and the client library
// see only the registry interface, which is the object's start.
#pragma once

#include "runtime/NameTable.h"
#include "runtime/StrHash.h"
#include "runtime/api/IItemDataRegistry.h"

#include <cstdint>

class INameTable;

// One shared item picture.
struct SItemSprite
{
    uint32_t m_refCount; // records that use it
    CSprite* m_pSprite;
};

// Owns the record map (tech name -> SItemRecord*); the records belong to the loader.
class CItemRecordLoader
{
  public:
    CItemRecordLoader() : m_records(8) {}
    CItemRecordLoader(const CItemRecordLoader&) = delete;
    CItemRecordLoader& operator=(const CItemRecordLoader&) = delete;

    // 1 with a record, 0 when the file is missing. Throws CException.
    virtual int LoadItem(const char* techName, SItemRecord** out) = 0; // 0
    // Releases what the record owns and the record; nulls the pointer. 1.
    virtual int FreeItem(SItemRecord** record) = 0; // 1
    virtual ~CItemRecordLoader() = default;         // 2

  protected:
    CStrHash m_records;
};

// Owns the picture map (name without extension -> SItemSprite*).
class CItemSpriteLoaderBase
{
  public:
    CItemSpriteLoaderBase() : m_pictures(8) {}
    CItemSpriteLoaderBase(const CItemSpriteLoaderBase&) = delete;
    CItemSpriteLoaderBase& operator=(const CItemSpriteLoaderBase&) = delete;

    virtual int LoadSprite(const char* name, SItemSprite** out) = 0; // 0
    virtual int FreeSprite(SItemSprite** sprite) = 0;                // 1
    virtual ~CItemSpriteLoaderBase() = default;                      // 2

    CStrHash m_pictures;
};

class CItemSpriteLoader final : public CItemSpriteLoaderBase
{
  public:
    // The flag is the manager's m_keepCompressed, read at every load.
    explicit CItemSpriteLoader(const uint32_t* keepCompressed) : m_pKeepCompressed(keepCompressed) {}
    ~CItemSpriteLoader() override;

    // A new entry with the picture "items\res\<name>" (count left to the caller).
    // Throws CException "Не могу загрузить спрайт: '%s'" when it does not load.
    int LoadSprite(const char* name, SItemSprite** out) override;
    int FreeSprite(SItemSprite** sprite) override;

    // The shared picture of the name: one more reference, loaded at the first.
    CSprite* Acquire(const char* name);
    // One reference less; the picture goes with the last.
    void Release(const char* name);

  private:
    const uint32_t* m_pKeepCompressed;
};

class CItemDataManager final : public IItemDataRegistry, public CItemRecordLoader
{
  public:
    CItemDataManager();
    ~CItemDataManager() override;

    // The item tech names that choose a kind's file; the host hands them over once
    // its text tables exist. Until then every registration throws.
    void SetTechNames(INameTable* techNames) { m_pTechNames = techNames; }

    int32_t Register(const char* techName, int32_t index) override;
    void UnregisterByIndex(int32_t index) override;
    void UnregisterByName(const char* techName) override;
    SItemRecord* FindByIndex(int32_t index) override;

    int LoadItem(const char* techName, SItemRecord** out) override;
    int FreeItem(SItemRecord** record) override;

    uint32_t RecordCount() const { return m_records.Count(); }
    uint32_t PictureCount() const { return m_sprites.m_pictures.Count(); }
    uint32_t IndexCount() { return m_indexTable.Count(); }

    uint32_t m_recordFreed = 0;
    uint32_t m_keepCompressed = 1;

  private:
    // The kind used last, so that an item's registration and release, and a peek's
    // three calls, find it without hashing its name again. Valid while its record is
    // loaded: every freed record clears it.
    struct SRecentKind
    {
        SStrHashEntry* entry = nullptr; // in m_records
        SItemRecord* record = nullptr;
        int32_t index = 0; // the name's bound index
    };
    void Remember(SStrHashEntry* entry, int32_t index);
    bool IsRecent(const char* techName) const;

    // Drops one reference of a loaded name; frees the record at the last.
    void ReleaseReference(const char* techName);
    // FreeItem's work on a record that may be partly read.
    void ReleaseRecord(SItemRecord* record);
    void ReadRecord(const uint8_t* data, uint32_t size, SItemRecord& record);

    CItemSpriteLoader m_sprites;
    CNameTable m_indexTable;
    INameTable* m_pTechNames = nullptr;
    SRecentKind m_recent;
};
