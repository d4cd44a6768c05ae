// Declarations of what a mini-app's scripts see: App, Page, Component,
// getApp, getCurrentPages and the qv API (docs/api.md).  An app's
// tsconfig.json names this file; `qvapkg create` writes one that does.
//
// Data, properties and methods are typed from what the author writes:
// Page({ data: { count: 0 }, bump() { this.data.count } }) sees count as a
// number and bump as a method of this.  A name that differs from a lifetime
// only in case (onload, OnShow) is refused, as are unknown members of a
// component's definition and of its lifetimes.

declare namespace QV {
  type AnyObject = Record<string, any>;

  // The query of a page URL: names to texts.
  type Query = Record<string, string>;

  // The Error that fail callbacks and rejected promises receive.
  interface ApiError extends Error {
    errMsg: string;
  }

  // Every asynchronous qv function takes these beside its own options and
  // also returns a promise of the result.
  interface Callbacks<Result> {
    success?(result: Result): void;
    fail?(error: ApiError): void;
    complete?(outcome: Result | ApiError): void;
  }

  type AsyncCall<Options, Result> = (options: Options & Callbacks<Result>) => Promise<Result>;
  type AsyncCallOptional<Options, Result> = (options?: Options & Callbacks<Result>) => Promise<Result>;

  // setData takes paths ("a.b", "list[2].done") as keys; a key that names a
  // member of data directly must keep that member's type.
  type DataChanges<D> = { [K in keyof D]?: D[K] } & Record<string, unknown>;

  interface DataHolder<D> {
    data: D;
    setData(changes: DataChanges<D>, callback?: () => void): void;
  }

  // ---- App ----------------------------------------------------------------

  interface LaunchOptions {
    path: string;
    query: Query;
  }

  interface AppLifetimes {
    onLaunch(options: LaunchOptions): void;
    onShow(options: LaunchOptions): void;
  }

  type AppInstance<Custom = AnyObject> = Custom & Partial<AppLifetimes> & { globalData?: AnyObject };

  // ---- Page ---------------------------------------------------------------

  interface PageLifetimes {
    onLoad(query: Query): void;
    onShow(): void;
    onReady(): void;
    onHide(): void;
    onUnload(): void;
    onPullDownRefresh(): void;
    onReachBottom(): void;
    onPageScroll(event: { scrollTop: number }): void;
  }

  interface PageBase<D> extends DataHolder<D> {
    // The page's path, such as "pages/index/index".
    route: string;
    // The page URL's query, as onLoad received it.
    options: Query;
  }

  type PageInstance<D = AnyObject, Custom = AnyObject> = PageBase<D> & Custom;

  // Members of the definition that may stand beside the author's own.
  type PageDefinition<D, Custom> = { data?: D } & Partial<PageLifetimes> & Custom;

  // Refuses a member whose name is a lifetime's in another case: such a
  // function would never run, and is nearly always a typing slip.
  type NoMiscasedLifetimes<Custom, Lifetime extends string> = {
    [K in keyof Custom]: K extends Lifetime
      ? Custom[K]
      : Lowercase<K & string> extends Lowercase<Lifetime>
        ? never
        : Custom[K];
  };

  // ---- Component ----------------------------------------------------------

  type PropertyType =
    | StringConstructor
    | NumberConstructor
    | BooleanConstructor
    | ObjectConstructor
    | ArrayConstructor
    | null;

  interface PropertyOptions<T extends PropertyType> {
    type: T;
    value?: PropertyValue<T>;
    observer?(now: PropertyValue<T>, before: PropertyValue<T>): void;
  }

  type PropertyDefinition = PropertyType | PropertyOptions<PropertyType>;

  type PropertyValue<T> = T extends StringConstructor
    ? string
    : T extends NumberConstructor
      ? number
      : T extends BooleanConstructor
        ? boolean
        : T extends ArrayConstructor
          ? any[]
          : T extends ObjectConstructor
            ? AnyObject
            : any;

  type PropertyValues<P> = {
    [K in keyof P]: P[K] extends { type: infer T } ? PropertyValue<T> : PropertyValue<P[K]>;
  };

  interface ComponentLifetimes {
    created(): void;
    attached(): void;
    ready(): void;
    detached(): void;
  }

  interface ComponentPageLifetimes {
    show(): void;
    hide(): void;
  }

  interface ComponentBase<D, P> extends DataHolder<D & PropertyValues<P>> {
    properties: D & PropertyValues<P>;
    // The tag's id and data-* attributes, and the component's path.
    id: string;
    dataset: Record<string, string>;
    is: string;
    triggerEvent(name: string, detail?: unknown): void;
    createSelectorQuery(): SelectorQuery;
  }

  type ComponentInstance<D = AnyObject, P = AnyObject, M = AnyObject> = ComponentBase<D, P> & M;

  interface ComponentDefinition<D, P, M> extends Partial<ComponentLifetimes> {
    properties?: P;
    data?: D;
    observers?: Record<string, (...values: any[]) => void>;
    lifetimes?: Partial<ComponentLifetimes>;
    pageLifetimes?: Partial<ComponentPageLifetimes>;
    methods?: M;
  }

  // ---- Events -------------------------------------------------------------

  interface EventTarget {
    id: string;
    dataset: Record<string, string>;
  }

  interface Event<Detail = any> {
    type: string;
    timeStamp: number;
    target: EventTarget;
    currentTarget: EventTarget;
    detail: Detail;
  }

  // ---- Measuring ----------------------------------------------------------

  interface Rect {
    id: string;
    dataset: Record<string, string>;
    left: number;
    right: number;
    top: number;
    bottom: number;
    width: number;
    height: number;
  }

  interface ScrollOffset {
    id: string;
    dataset: Record<string, string>;
    scrollLeft: number;
    scrollTop: number;
    scrollWidth: number;
    scrollHeight: number;
    width?: number;
    height?: number;
  }

  interface NodesRef {
    boundingClientRect(callback?: (rect: any) => void): SelectorQuery;
    scrollOffset(callback?: (offset: any) => void): SelectorQuery;
  }

  interface SelectorQuery {
    select(selector: string): NodesRef;
    selectAll(selector: string): NodesRef;
    selectViewport(): NodesRef;
    // Results in the order asked for: Rect or ScrollOffset, null when a
    // select matched nothing, a list for selectAll.
    exec(callback?: (results: any[]) => void): void;
  }

  // ---- Results of the qv API ----------------------------------------------

  interface ModalResult {
    confirm: boolean;
    cancel: boolean;
  }

  interface StorageInfo {
    keys: string[];
    currentSize: number;
    limitSize: number;
  }

  interface SystemInfo {
    platform: string;
    language: string;
    version: string;
    screenWidth: number;
    screenHeight: number;
    windowWidth: number;
    windowHeight: number;
    pixelRatio: number;
    appid: string;
    appname: string;
  }

  interface UserInfo {
    nickName: string;
    avatarUrl: string;
    gender: number;
    city: string;
    province: string;
  }

  interface RequestResult<Data = any> {
    statusCode: number;
    data: Data;
    header: Record<string, string>;
  }

  interface RecordResult {
    tempFilePath: string;
    duration: number;
    size: number;
  }

  type Json = string | number | boolean | null | Json[] | { [key: string]: Json };

  interface Api {
    navigateTo: AsyncCall<{ url: string }, void>;
    redirectTo: AsyncCall<{ url: string }, void>;
    switchTab: AsyncCall<{ url: string }, void>;
    reLaunch: AsyncCall<{ url: string }, void>;
    navigateBack: AsyncCallOptional<{ delta?: number }, void>;

    showToast: AsyncCall<{ title: string; icon?: 'success' | 'loading' | 'none'; duration?: number }, void>;
    hideToast: AsyncCallOptional<{}, void>;
    showLoading: AsyncCall<{ title: string }, void>;
    hideLoading: AsyncCallOptional<{}, void>;
    showModal: AsyncCall<
      { title?: string; content?: string; showCancel?: boolean; confirmText?: string; cancelText?: string },
      ModalResult
    >;
    showActionSheet: AsyncCall<{ itemList: string[] }, { tapIndex: number }>;
    setNavigationBarTitle: AsyncCall<{ title: string }, void>;

    setStorageSync(key: string, value: Json): void;
    getStorageSync(key: string): any;
    removeStorageSync(key: string): void;
    clearStorageSync(): void;
    getStorageInfoSync(): StorageInfo;
    setStorage: AsyncCall<{ key: string; data: Json }, void>;
    getStorage: AsyncCall<{ key: string }, { data: any }>;
    removeStorage: AsyncCall<{ key: string }, void>;
    clearStorage: AsyncCallOptional<{}, void>;
    getStorageInfo: AsyncCallOptional<{}, StorageInfo>;

    getSystemInfoSync(): SystemInfo;
    getSystemInfo: AsyncCallOptional<{}, SystemInfo>;
    getUserInfo: AsyncCallOptional<{}, { userInfo: UserInfo }>;

    request: AsyncCall<
      {
        url: string;
        method?: 'GET' | 'HEAD' | 'POST' | 'PUT' | 'DELETE' | 'PATCH' | 'OPTIONS';
        data?: string | AnyObject;
        header?: Record<string, string>;
        dataType?: 'json' | 'text';
      },
      RequestResult
    >;

    pageScrollTo: AsyncCall<{ scrollTop: number; duration?: number }, void>;
    startPullDownRefresh: AsyncCallOptional<{}, void>;
    stopPullDownRefresh: AsyncCallOptional<{}, void>;
    createSelectorQuery(): SelectorQuery;
    nextTick(callback: () => void): void;

    startRecord: AsyncCallOptional<{}, {}>;
    stopRecord: AsyncCallOptional<{}, RecordResult>;
  }
}

declare function App<Custom extends QV.AnyObject = {}>(
  definition: Partial<QV.AppLifetimes> &
    Custom &
    QV.NoMiscasedLifetimes<Custom, keyof QV.AppLifetimes> &
    ThisType<QV.AppInstance<Custom>>,
): void;

declare function Page<D extends QV.AnyObject = {}, Custom extends QV.AnyObject = {}>(
  definition: QV.PageDefinition<D, Custom> &
    QV.NoMiscasedLifetimes<Custom, keyof QV.PageLifetimes> &
    ThisType<QV.PageInstance<D, Custom>>,
): void;

declare function Component<
  D extends QV.AnyObject = {},
  P extends Record<string, QV.PropertyDefinition> = {},
  M extends Record<string, (...args: any[]) => any> = {},
>(definition: QV.ComponentDefinition<D, P, M> & ThisType<QV.ComponentInstance<D, P, M>>): void;

// The app object; name its type to see the app's own members.
declare function getApp<Custom extends QV.AnyObject = QV.AnyObject>(): QV.AppInstance<Custom>;

// The page stack, bottom first: the page on screen is the last.
declare function getCurrentPages(): QV.PageInstance[];

declare const qv: QV.Api;
