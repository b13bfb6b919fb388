// The launcher's texts, compiled in: the launcher shows them before any script or resource bundle is
// there. The table holds every text in four languages; the release channel chooses the language once,
// when the table is first built.
#include "launch/texts/LanguageConfig.h"

#include <array>
#include <utility>

#include "engine/core/Statics.h"
#include "launch/paths/AssetDataPath.h"

namespace {

// Columns: simplified Chinese, traditional Chinese, Korean, Vietnamese.
using Texts = std::array<const char*, 4>;

// Holds the launcher texts and copies one language column of them into Dictionary on the first
// Init(). The row's number becomes the key, and the channel status picks the column. Every row
// needs all four texts in column order: one left out would be a null pointer, from which Init()
// must not build a string.
const std::pair<int, Texts> kTable[] = {
    {1, {"连接服务器配置...", "連接伺服器配置...", "서버 연결...", "Kết nối thiết lập máy chủ..."}},
    {2,
     {"服务器配置连接失败,请检查您的网络情况！", "伺服器配置連接失敗,請檢查您的網路情況！",
      "서버 연결에 실패하였습니다. 네트워크 상태를 확인하십시오!",
      "Kết nối thiết lập máy chủ thất bại, hãy kiểm tra lại đường truyền!"}},
    {3, {"检测版本中...", "檢測版本中...", "버전 확인 중...", "Đang kiểm tra phiên bản..."}},
    {4, {"正在进入Orlavia，请等待...", "正在構建Tarsewind...", "로딩 중...", "Đang khởi tạo Tarsewind..."}},
    {5,
     {"您有客户端版本需要更新，请前往下载！", "您有客戶端版本需要更新，請前往下載！",
      "클라이언트 버전이 있습니다. 다운로드 부탁드립니다!", "Có phiên bản cần cập nhập, hãy tải xuống!"}},
    {6,
     {"获取服务器版本文件失败,请检查您的网络情况！", "獲取伺服器版本檔失敗,請檢查您的網路情況！",
      "서버 버전 파일을 가져오는 데 실패했습니다. 네트워크 상황을 확인하십시오!",
      "Nhận tập tin phiên bản máy chủ thất bại, hãy kiểm tra lại đường truyền!"}},
    {7,
     {"本地资源文件损坏！", "本地資源檔損壞！", "로컬 자원 파일 훼손!",
      "Văn bản tài nguyên bản địa bị hỏng!"}},
    {8,
     {"您的设备磁盘空间不足,请清理后继续游戏！", "您的設備磁片空間不足,請清理後繼續遊戲！",
      "장치 디스크 공간이 부족합니다. 청소 후 계속 게임!",
      "Thiết bị không đủ ổ cứng, hãy xử lý rồi tiếp tục chơi game!"}},
    {9,
     {"资源更新失败,是否继续尝试下载！", "資源更新失敗,是否繼續嘗試下載！",
      "리소스 업데이트 실패, 계속 다운로드 시도할 수 있습니까?",
      "Cập nhật tài nguyên thất bại, muốn thử lại?"}},
    {10, {"本地版本：", "本地版本：", "로컬 버전:", "Bản nội địa: "}},
    {11, {"最新版本：", "最新版本：", "최신 버전:", "Bản mới nhất: "}},
    {12,
     {"您有$1资源包需要更新，是否确定下载？", "您有$1資源包需要更新，是否確定下載？",
      "$1용량의 리소스가 다운로드 필요합니다.업데이트 진행하시겠습니까?",
      "Có $1 gói tài nguyên cần cập nhật, đồng ý tải?"}},
    {13, {"资源更新", "資源更新", "리소스 업데이트", "Cập nhật tài nguyên"}},
    {14,
     {"资源更新失败,是否继续尝试下载！", "資源更新失敗,是否繼續嘗試下載！",
      "리소스 업데이트 실패, 계속 다운로드 시도할 수 있습니까?",
      "Cập nhật tài nguyên thất bại, muốn thử lại?！"}},
    {15, {"更新提示", "更新提示", "업데이트알림", "Nhắc nhở cập nhật"}},
    {16, {"确定", "確定", "확인", "Đồng ý"}},
    {17, {"更新", "更新", "업데이트", "Cập nhật"}},
    {18, {"取消", "取消", "취소", "Hủy"}},
    {100,
     {"是否允许应用使用录音权限?", "是否允許應用使用錄音權限?", "녹음 권한?",
      "Cho phép ứng dụng có quyền ghi âm?"}},
    {101,
     {"是否允许应用使用存储权限?", "是否允許應用使用存儲權限?", "기억 권한?",
      "Cho phép ứng dụng có quyền lưu trữ?"}},
};

// The column of the channel: 2 traditional Chinese, 3 Korean, 5 Vietnamese, anything else simplified
// Chinese.
std::size_t LanguageColumn(int channelStatus) {
    // The result indexes a row of kTable, so it has to stay within 0 to 3. Channel 5 gives column
    // 3, where text 16 is "Đồng ý"; channels 0, 1 and 4 fall to column 0.
    switch (channelStatus) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 5:
            return 3;
        default:
            return 0;
    }
}

// Tells a built table from one that still has to be built; Init() does nothing while it is true.
bool g_built = false;

// Clears the flag together with the texts. If only the texts went, Init() would return early and
// every lookup would miss.
engine::StaticReset g_reset{[] {
    LanguageConfig::Dictionary.clear();
    g_built = false;
}};

}  // namespace

namespace LanguageConfig {

// Keyed by number because the numbers have a gap, from 18 to 100.
std::unordered_map<int, std::string> Dictionary;

void Init() {
    if (g_built) {
        return;
    }
    // The channel is read only here, so ChannelStatus has to be set before the first text is asked
    // for. A later change has no effect until the reset clears the flag.
    std::size_t column = LanguageColumn(AssetDataPath::ChannelStatus);
    Dictionary.clear();
    for (const auto& [id, texts] : kTable) {
        Dictionary.emplace(id, texts[column]);
    }
    // Set last: if building a text throws, the flag stays false and the next call clears the
    // partial table and starts again.
    g_built = true;
}

}  // namespace LanguageConfig
