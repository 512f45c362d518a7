// Image lists: equally sized images kept side by side in one RGB565 bitmap strip, drawn by
// index. Handles are looked up in a table, so a destroyed list fails the call.
#include <ce/commctrl.h>
#include <ce/kernel.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct ImageListData {
  int cx = 0;
  int cy = 0;
  int grow = 4;
  int count = 0;
  int capacity = 0;
  HBITMAP strip = nullptr;  // capacity × cx wide, cy high; owned
  ~ImageListData() {
    if (strip) DeleteObject(strip);
  }
};

// The live lists. `lock` is held by every call for the whole of its work (lists are small and
// drawn from the UI thread; the lock only keeps a destroy on another thread from racing a draw).
struct Table {
  std::mutex lock;
  std::unordered_map<HIMAGELIST, std::unique_ptr<ImageListData>> lists;
  uintptr_t next = 0x1000;
  static Table& Get() {
    static Table table;
    return table;
  }
  ImageListData* Find(HIMAGELIST h) {
    auto it = lists.find(h);
    if (it != lists.end()) return it->second.get();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
};

// Copies width × height pixels between two bitmaps through two memory DCs.
bool CopyBits(HBITMAP dst, int dx, int dy, HBITMAP src, int sx, int sy, int width, int height) {
  HDC d = CreateCompatibleDC(nullptr);
  HDC s = CreateCompatibleDC(nullptr);
  HGDIOBJ oldD = SelectObject(d, dst);
  HGDIOBJ oldS = SelectObject(s, src);
  bool ok = oldD && oldS && BitBlt(d, dx, dy, width, height, s, sx, sy, SRCCOPY);
  if (oldS) SelectObject(s, oldS);
  if (oldD) SelectObject(d, oldD);
  DeleteDC(s);
  DeleteDC(d);
  return ok;
}

bool Reserve(ImageListData& list, int needed) {
  if (needed <= list.capacity && list.strip) return true;
  int capacity = std::max(needed, list.capacity + std::max(1, list.grow));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(dc, capacity * list.cx, list.cy);
  DeleteDC(dc);
  if (!strip) return false;
  if (list.strip && list.count > 0 && !CopyBits(strip, 0, 0, list.strip, 0, 0, list.count * list.cx, list.cy)) {
    DeleteObject(strip);
    return false;
  }
  if (list.strip) DeleteObject(list.strip);
  list.strip = strip;
  list.capacity = capacity;
  return true;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || initial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto data = std::make_unique<ImageListData>();
  data->cx = cx;
  data->cy = cy;
  data->grow = grow > 0 ? grow : 4;
  if (!Reserve(*data, std::max(1, initial))) return nullptr;
  Table& t = Table::Get();
  std::lock_guard<std::mutex> guard(t.lock);
  auto handle = reinterpret_cast<HIMAGELIST>(t.next++);
  t.lists.emplace(handle, std::move(data));
  return handle;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  Table& t = Table::Get();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.Find(list)) return FALSE;
  t.lists.erase(list);
  return TRUE;
}

int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
  Table& t = Table::Get();
  std::lock_guard<std::mutex> guard(t.lock);
  ImageListData* list = t.Find(handle);
  BITMAP bm{};
  if (!list || !image || !GetObjectW(image, sizeof(bm), &bm)) return -1;
  int images = bm.bmWidth / list->cx;
  if (images <= 0 || !Reserve(*list, list->count + images)) return -1;
  int height = std::min<int>(list->cy, bm.bmHeight);
  if (!CopyBits(list->strip, list->count * list->cx, 0, image, 0, 0, images * list->cx, height)) return -1;
  int first = list->count;
  list->count += images;
  return first;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  Table& t = Table::Get();
  std::lock_guard<std::mutex> guard(t.lock);
  ImageListData* list = t.Find(handle);
  return list ? list->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy) {
  Table& t = Table::Get();
  std::lock_guard<std::mutex> guard(t.lock);
  ImageListData* list = t.Find(handle);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC hdc, int x, int y, UINT style) {
  Table& t = Table::Get();
  std::lock_guard<std::mutex> guard(t.lock);
  ImageListData* list = t.Find(handle);
  if (!list || index < 0 || index >= list->count) return FALSE;
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, list->strip);
  BOOL ok = old && BitBlt(hdc, x, y, list->cx, list->cy, mem, index * list->cx, 0, SRCCOPY);
  if (old) SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}
