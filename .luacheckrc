-- luacheck's settings for the Lua files of the tree (./dev lint runs it on every tracked .lua file).
-- Scripts run on Lua 5.4 inside the script bridge, whose classes, static classes and enumerations are
-- globals that scripts read; a script defines no globals of its own except the entry points below.
std = "lua54"
max_line_length = 120

-- What the bridge registers (docs/script-api/).
read_globals = {
    "ABDLManager", "AdditionalCanvasShaderChannels", "AnimationClip", "AnimationCurve", "Application",
    "AssetBundle", "AssetBundleCreateRequest", "AssetBundleManifest", "AssetBundleRequest", "AssetDataPath",
    "AsyncOperation", "AudioClip", "Behaviour", "Bounds", "Brindle", "Button", "Camera", "CameraClearFlags",
    "Canvas", "CanvasGroup", "CertificateHandler", "ClippableGraphic", "Color", "Component", "Debug",
    "Dropdown", "Ease", "EventRecord", "EventSystem", "EventTrigger", "FPS", "FilterMode", "Font",
    "FontStyle", "GameUtils", "Graphic", "GraphicHitTester", "HitResult", "HitTester", "HorizontalWrapMode",
    "Image", "InputModule", "Keyframe", "LayerMask", "Material", "Mathf", "Matrix4x4", "Mesh", "MeshEffect",
    "MeshFilter", "MeshRenderer", "Mirror", "MoveDirection", "Object", "OperatingSystem", "PassCertificate",
    "PlayerPrefs", "PointerEventRecord", "PointerInputModule", "PostWebRequest", "Quaternion", "Ray", "Rect",
    "RectClipMask", "RectTransform", "RectTransformMath", "RenderMode", "RenderTexture",
    "RenderTextureFormat", "Renderer", "ResourceRequest", "Resources", "RuntimePlatform", "SDKBase",
    "SDKManager", "SceneObject", "Screen", "ScrollRect", "Selectable", "ServerConfig", "Shader",
    "ShadowCastingMode", "Sprite", "Text", "TextAlign", "TextAsset", "Texture", "Texture2D",
    "TextureWrapMode", "Time", "Toggle", "TotalManager", "Transform", "Tween", "Tweens", "UIEvent",
    "UIEventBool", "UIEventInt", "UIEventVector2", "Vector2", "Vector3", "Vector4", "VerticalWrapMode",
    "WebRequest", "WrapMode",
}

-- `kestrel script`: the runner's class listing and the script's arguments, and the per-frame function
-- a script may define.
for _, name in ipairs({"members", "arg"}) do
    read_globals[#read_globals + 1] = name
end
globals = {"OnFrame"}
